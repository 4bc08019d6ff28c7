#pragma once

#include <functional>

class ContentsPage;
class ExtractionWindows;

// Runs an action so that what it throws is reported (the error report of the main window).
using ActionGuard = std::function<void(const std::function<void()> &)>;

// Lets the contents page restore: "&Extrahieren" asks for the choices and restores from the
// archive shown, "Extrahieren &nach " + the last target folder restores the marked entries
// there. Enables the two actions under the page's rules.
void connectExtraction(ContentsPage &page, ExtractionWindows &windows, ActionGuard guard);
