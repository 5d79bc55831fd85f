/*
 * Shows one window listing the name and process ID of each application the desktop knows. The
 * painter reads that list afresh at every paint, so the rows, 20 points apart, match the
 * applications present at that moment.
 */
#include "platform/sim/apps/ActivityMonitor.h"

#include "platform/sim/Desktop.h"
#include "platform/sim/apps/AppPainting.h"

namespace mac::sim {

void ActivityMonitor::didFinishLaunching() {
    WindowSpec spec;
    spec.title = "Activity Monitor (All Processes)";
    spec.frame = {240, 140, 900, 560};
    // The painter keeps this pointer, so the desktop must outlive the window.
    Desktop* d = &desktop();
    spec.painter = [d](cairo_t* cr, double w, double) {
        const bool dark = AppPainting::systemDark();
        const AppPainting::SystemInk& ink = AppPainting::systemInk();
        AppPainting::fillRect(cr, 0, 0, w, 30, dark ? ink.header : 0xF2F2F2);
        AppPainting::text(cr, "Process Name", 12, 15, 300, 11, dark ? ink.secondary : 0x444444, false, true);
        double y = 44;
        for (const auto& app : d->apps()) {
            AppPainting::text(cr, app->name() + "   " + std::to_string(app->pid()), 12, y, w - 24, 11,
                              ink.label);
            y += 20;
        }
    };
    window_ = openWindow(spec);
}

}  // namespace mac::sim
