/*
 * Gives the task manager's pages, start pages and update speeds their texts, symbols and timings,
 * and reads and writes its settings in the preferences. A stored choice is found by comparing its
 * text with the raw value of each listed case, so the raw values are the storage format and the
 * titles are for display. Nothing is cached here: a getter asks the preferences at each call, and
 * a setter only writes, leaving the window and timer to its caller.
 */
#include "main/taskmanager/TaskManagerSettings.h"

#include <string>

namespace cv {

// The title is also the key taskPage() searches by and the source of the snapshot file names, so a
// new wording changes both.
std::string_view title(TaskPage page) {
    switch (page) {
        case TaskPage::processes:
            return "Processes";
        case TaskPage::performance:
            return "Performance";
        case TaskPage::startup:
            return "Startup apps";
        case TaskPage::settings:
            return "Settings";
    }
    // Reached only by a value outside the enum. Without a default label the compiler can warn when
    // a new case is left out.
    return "Processes";
}

std::string_view symbol(TaskPage page) {
    switch (page) {
        case TaskPage::processes:
            return "square.grid.2x2";
        case TaskPage::performance:
            return "waveform.path.ecg";
        case TaskPage::startup:
            return "power";
        case TaskPage::settings:
            return "gearshape";
    }
    return "gearshape";
}

// The match is exact, case included: "Startup apps" finds the startup page, "startup" finds none.
std::optional<TaskPage> taskPage(std::string_view text) {
    for (TaskPage p : allTaskPages)
        if (title(p) == text)
            return p;
    return std::nullopt;
}

// These texts are saved in the preferences. Changing one makes choices saved under the old text
// read as Processes.
std::string_view rawValue(StartPage page) {
    switch (page) {
        case StartPage::processes:
            return "processes";
        case StartPage::performance:
            return "performance";
        case StartPage::startup:
            return "startup";
        case StartPage::lastUsed:
            return "lastUsed";
    }
    return "processes";
}

std::string_view title(StartPage page) {
    switch (page) {
        case StartPage::processes:
            return "Processes";
        case StartPage::performance:
            return "Performance";
        case StartPage::startup:
            return "Startup apps";
        case StartPage::lastUsed:
            return "Last used";
    }
    return "Processes";
}

std::optional<TaskPage> page(StartPage page) {
    switch (page) {
        case StartPage::processes:
            return TaskPage::processes;
        case StartPage::performance:
            return TaskPage::performance;
        case StartPage::startup:
            return TaskPage::startup;
        // "Last used" names no fixed page, so the caller has to supply one.
        case StartPage::lastUsed:
            break;
    }
    return std::nullopt;
}

// Saved in the preferences like the start page's raw values; a text that is no longer listed reads
// as Normal.
std::string_view rawValue(UpdateSpeed speed) {
    switch (speed) {
        case UpdateSpeed::high:
            return "high";
        case UpdateSpeed::normal:
            return "normal";
        case UpdateSpeed::low:
            return "low";
        case UpdateSpeed::paused:
            return "paused";
    }
    return "normal";
}

std::string_view title(UpdateSpeed speed) {
    switch (speed) {
        case UpdateSpeed::high:
            return "High";
        case UpdateSpeed::normal:
            return "Normal";
        case UpdateSpeed::low:
            return "Low";
        case UpdateSpeed::paused:
            return "Paused";
    }
    return "Normal";
}

std::optional<double> interval(UpdateSpeed speed) {
    switch (speed) {
        case UpdateSpeed::high:
            return 0.5;
        case UpdateSpeed::normal:
            return 1.0;
        case UpdateSpeed::low:
            return 4.0;
        case UpdateSpeed::paused:
            break;
    }
    return std::nullopt;
}

// With the interval this gives the time between process samples: High 2 x 0.5 = 1 s, Normal 2 x 1
// = 2 s, Low 1 x 4 = 4 s. Paused has no timer, so there every tick that does come counts.
int processEvery(UpdateSpeed speed) {
    return speed == UpdateSpeed::high || speed == UpdateSpeed::normal ? 2 : 1;
}

// High covers 30 seconds, Normal 60 and Low 240; Paused has no interval and falls back to 60.
double span(UpdateSpeed speed) {
    return 60 * interval(speed).value_or(1.0);
}

StartPage TaskManagerSettings::startPage() const {
    auto stored = preferences_.text("taskManagerStartPage");
    // A missing text matches nothing and ends in the default, just as an unknown one does; neither
    // is written back.
    for (StartPage p : allStartPages)
        if (stored && *stored == rawValue(p))
            return p;
    return StartPage::processes;
}

void TaskManagerSettings::setStartPage(StartPage page) {
    preferences_.set("taskManagerStartPage", std::string(rawValue(page)));
}

// Works like startPage(), with Normal for a missing or unknown text.
UpdateSpeed TaskManagerSettings::updateSpeed() const {
    auto stored = preferences_.text("taskManagerUpdateSpeed");
    for (UpdateSpeed s : allUpdateSpeeds)
        if (stored && *stored == rawValue(s))
            return s;
    return UpdateSpeed::normal;
}

void TaskManagerSettings::storeUpdateSpeed(UpdateSpeed speed) {
    preferences_.set("taskManagerUpdateSpeed", std::string(rawValue(speed)));
}

bool TaskManagerSettings::alwaysOnTop() const {
    // value_or fills in only when there is no Boolean to read, so a stored false stays false.
    return preferences_.boolean("taskManagerAlwaysOnTop").value_or(true);
}

void TaskManagerSettings::storeAlwaysOnTop(bool on) {
    preferences_.set("taskManagerAlwaysOnTop", on);
}

bool TaskManagerSettings::useActivityMonitor() const {
    // Off until the user turns it on, unlike the settings that default to true.
    return preferences_.boolean("taskManagerUsesActivityMonitor").value_or(false);
}

void TaskManagerSettings::setUseActivityMonitor(bool on) {
    preferences_.set("taskManagerUsesActivityMonitor", on);
}

bool TaskManagerSettings::cpuMeter() const {
    return preferences_.boolean("taskManagerCPUMeter").value_or(true);
}

void TaskManagerSettings::storeCPUMeter(bool on) {
    preferences_.set("taskManagerCPUMeter", on);
}

bool TaskManagerSettings::tipDone() const {
    return preferences_.boolean("taskManagerMeterTipDone").value_or(false);
}

void TaskManagerSettings::setTipDone(bool done) {
    preferences_.set("taskManagerMeterTipDone", done);
}

int64_t TaskManagerSettings::tipOpenings() const {
    return preferences_.integer("taskManagerMeterTipOpenings").value_or(0);
}

void TaskManagerSettings::setTipOpenings(int64_t count) {
    preferences_.set("taskManagerMeterTipOpenings", count);
}

}  // namespace cv
