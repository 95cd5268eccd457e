#include "instrument/Operator.h"

#include "instrument/CallWorker.h"

namespace {

class CSilentOperator final : public COperator {
public:
    void ShowMessage(const std::string&) override {}
    void Beep() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void PausePollTimer() override {}
    void ResumePollTimer() override {}
    int SelectInstrument(const std::vector<std::string>&) override { return -1; }
    std::string ChooseFileToOpen() override { return {}; }
    std::string ChooseFileToSave() override { return {}; }
    void ShowCatalog(const std::vector<std::string>&) override {}
};

CSilentOperator silentOperator;
COperator* currentOperator = &silentOperator;

} // namespace

bool COperator::WaitForInstrument(const std::string&, CPendingCall& call) {
    call.Wait();
    return true;
}

COperator& Operator() {
    return *currentOperator;
}

void SetOperator(COperator* op) {
    currentOperator = op ? op : &silentOperator;
}
