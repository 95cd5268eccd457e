/*
 * Maps VISA handles to shared driver sessions for the whole process, with one mutex around every
 * map access. Add replaces an entry that has the same handle.
 */
#include "SessionTable.h"

namespace kvx7720 {

CSessionTable& CSessionTable::Instance() {
    static CSessionTable table;
    return table;
}

void CSessionTable::Add(std::shared_ptr<CDriverSession> session) {
    std::lock_guard lock(mutex_);
    ViSession vi = session->Vi();
    sessions_[vi] = std::move(session);
}

std::shared_ptr<CDriverSession> CSessionTable::Find(ViSession vi) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(vi);
    return it == sessions_.end() ? nullptr : it->second;
}

std::shared_ptr<CDriverSession> CSessionTable::Remove(ViSession vi) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(vi);
    if (it == sessions_.end())
        return nullptr;
    // The caller takes over the table's reference, so the session object outlives its entry.
    auto session = std::move(it->second);
    sessions_.erase(it);
    return session;
}

} // namespace kvx7720
