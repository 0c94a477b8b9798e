#pragma once

// Overrides of compiled-in settings through environment variables, read once at start: a good
// value replaces the setting, a malformed one is reported and leaves it.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace net {

// Answers a variable's value, or nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<QString>(const char* name)>;

// The variables of this process.
[[nodiscard]] std::optional<QString> processEnvironment(const char* name);

// Writes each problem to standard error as "kelivisio: <problem>".
void reportProblems(const std::vector<std::string>& problems);

// What `read(lookup, problems)` makes of this process's environment; its problems go to
// standard error.
template <class Read>
[[nodiscard]] auto fromProcessEnvironment(Read read) {
    std::vector<std::string> problems;
    auto settings = read(EnvironmentLookup(processEnvironment), problems);
    reportProblems(problems);
    return settings;
}

// The parsers of setting values: the value, or nothing when it is malformed.
// An https address without query or fragment; `allowPath` admits a path prefix (tile servers
// may live under one). Gives the address without a trailing slash.
[[nodiscard]] std::optional<QString> httpsAddress(const QString& value, bool allowPath);
[[nodiscard]] std::optional<QString> hostName(const QString& value);
[[nodiscard]] std::optional<int> portNumber(const QString& value);
[[nodiscard]] std::optional<qint64> positiveNumber(const QString& value);

class EnvironmentOverrides {
public:
    EnvironmentOverrides(EnvironmentLookup lookup, std::vector<std::string>& problems)
        : mLookup(std::move(lookup)), mProblems(problems) {}

    // The variable's value; an empty value counts as unset.
    [[nodiscard]] std::optional<QString> value(const char* name) const;

    // Takes the variable's value when `parse` accepts it; else reports it, saying what was
    // `expected` and the setting kept as `shown` gives it.
    template <class Setting, class Parse, class Shown>
    void take(const char* name, Setting& setting, Parse parse, const std::string& expected,
              Shown shown) {
        const std::optional<QString> text = value(name);
        if (!text)
            return;
        if (auto parsed = parse(*text))
            setting = Setting(*parsed);
        else
            report(name, *text, expected, shown(setting));
    }
    template <class Parse>
    void takeText(const char* name, QString& setting, Parse parse, const std::string& expected) {
        take(name, setting, parse, expected,
             [](const QString& kept) { return kept.toStdString(); });
    }

    void report(const char* name, const QString& value, const std::string& expected,
                const std::string& instead);
    void report(std::string problem) { mProblems.push_back(std::move(problem)); }

private:
    EnvironmentLookup mLookup;
    std::vector<std::string>& mProblems;
};

}  // namespace net
