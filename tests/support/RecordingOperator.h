// An operator for tests: records everything the program shows the operator
// and answers its questions from a script. Hand it to what the test builds.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "instrument/CallWorker.h"
#include "instrument/Operator.h"

class RecordingOperator final : public COperator {
public:
    // What happened, in order: "message: <text>", "beep", "wait", "endwait",
    // "pause", "resume", "select: <n candidates>", "open", "save",
    // "catalog: <n names>".
    std::vector<std::string> events;
    std::vector<std::string> messages;
    int beeps = 0;
    int waitDepth = 0;
    bool timerRunning = true;
    std::vector<std::string> lastCandidates;
    std::vector<std::vector<std::string>> catalogs; // the names of each chooser shown

    // Scripted answers, used front first; when empty: Cancel.
    std::deque<int> selectAnswers;
    std::deque<std::string> openAnswers;
    std::deque<std::string> saveAnswers;
    // Answers to Yes/No questions (true for Yes); when empty: No, the
    // default. The questions asked are kept in `questions`.
    std::deque<bool> yesNoAnswers;
    std::vector<std::string> questions;
    // For each waiting box: true waits for the call's end, false presses
    // Cancel at once. When empty: waits.
    std::deque<bool> waitAnswers;
    // The operations of the calls that outlasted the link's quick wait (kept
    // apart from `events`: how long a call takes depends on the machine).
    std::vector<std::string> instrumentWaits;

    void ShowMessage(const std::string& text) override {
        events.push_back("message: " + text);
        messages.push_back(text);
    }
    bool AskYesNo(const std::string& question) override {
        events.push_back("question: " + question);
        questions.push_back(question);
        return Next(yesNoAnswers, false);
    }
    void Beep() override {
        events.push_back("beep");
        ++beeps;
    }
    void BeginWaitCursor() override {
        events.push_back("wait");
        ++waitDepth;
    }
    void EndWaitCursor() override {
        events.push_back("endwait");
        --waitDepth;
    }
    void PausePollTimer() override {
        events.push_back("pause");
        timerRunning = false;
    }
    void ResumePollTimer() override {
        events.push_back("resume");
        timerRunning = true;
    }
    int SelectInstrument(const std::vector<std::string>& candidates) override {
        events.push_back("select: " + std::to_string(candidates.size()));
        lastCandidates = candidates;
        return Next(selectAnswers, -1);
    }
    std::string ChooseFileToOpen() override {
        events.push_back("open");
        return Next(openAnswers, std::string());
    }
    std::string ChooseFileToSave() override {
        events.push_back("save");
        return Next(saveAnswers, std::string());
    }
    void ShowCatalog(const std::vector<std::string>& names) override {
        events.push_back("catalog: " + std::to_string(names.size()));
        catalogs.push_back(names);
    }

    bool WaitForInstrument(const std::string& operation, CPendingCall& call) override {
        instrumentWaits.push_back(operation);
        if (!Next(waitAnswers, true))
            return false;
        call.Wait();
        return true;
    }

private:
    template <class T> static T Next(std::deque<T>& answers, T fallback) {
        if (answers.empty())
            return fallback;
        T value = answers.front();
        answers.pop_front();
        return value;
    }
};
