// What the frame's status line shows, below the panel: what the last
// operator action did, and whether the generator is running as the
// instrument last said. The panels and the frame write it; the frame shows
// it (through `changed`). Plain data, so that the panels' code and tests use
// it without a window.
#pragma once

#include <functional>
#include <string>
#include <utility>

enum class RunState { Unknown, Running, Stopped };

struct StatusLine {
    // What the last action did ("Segment WAVE1 sent, 20 points"); empty
    // until an action says something.
    std::string said;
    RunState run = RunState::Unknown;
    // Set by a step that can start or stop the signal; the action that ran
    // it reads the run state once at its end, and clears this.
    bool runMayChange = false;
    // Called after each change, when set; saying again what the line
    // already shows changes nothing, so a refresh repaints nothing.
    std::function<void()> changed;
    // How many times something was said: an action that said nothing of
    // its own gets a text made from the control that started it.
    unsigned sayings = 0;

    void Say(std::string text) {
        ++sayings;
        if (text == said)
            return;
        said = std::move(text);
        if (changed)
            changed();
    }
    void ShowRun(RunState state) {
        if (state == run)
            return;
        run = state;
        if (changed)
            changed();
    }
};

// The run state's text on the status line.
inline const char* RunStateText(RunState state) {
    switch (state) {
    case RunState::Running:
        return "Generator running";
    case RunState::Stopped:
        return "Generator stopped";
    case RunState::Unknown:
        break;
    }
    return "Run state not known";
}
