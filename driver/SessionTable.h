// The driver's sessions, keyed by their VISA session handle.
#ifndef KVX7720_SESSIONTABLE_H
#define KVX7720_SESSIONTABLE_H

#include "DriverSession.h"

#include <map>
#include <memory>
#include <mutex>

namespace kvx7720 {

class CSessionTable {
public:
    static CSessionTable& Instance();

    void Add(std::shared_ptr<CDriverSession> session);
    // Null when `vi` is not a session of this driver.
    std::shared_ptr<CDriverSession> Find(ViSession vi);
    std::shared_ptr<CDriverSession> Remove(ViSession vi);

private:
    CSessionTable() = default;
    std::mutex mutex_;
    std::map<ViSession, std::shared_ptr<CDriverSession>> sessions_;
};

} // namespace kvx7720

#endif
