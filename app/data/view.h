#pragma once

// A view: a light description made anew at every build. Making one may write trace lines, but it
// creates no widget and starts no network traffic; the widgets come when it is shown.

#include <functional>

class QWidget;

using View = std::function<QWidget*()>;
