// Default options of the sanitizers, linked into every executable of a KELIVISIO_SANITIZE build.
// Options given in the environment (ASAN_OPTIONS, ...) still override these.

extern "C" {

const char* __asan_default_options() {
    return "detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

const char* __lsan_default_options() {
    return "suppressions=" KELIVISIO_LSAN_SUPPRESSIONS;
}
}
