/*
 * Keeps secrets in the desktop keyring through QtKeychain when built with TALLYROW_HAVE_KEYCHAIN,
 * and otherwise answers as if no store exists. Each read, write or delete first asks Available,
 * which probes the store once and caches the result in m_available. Each call then runs one job to
 * its end by waiting in a local event loop. Any job error is reported as an empty answer or false.
 */
#include "app/keychain_store.h"

#include <QEventLoop>
#include <cstdlib>

#ifdef TALLYROW_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace App {

KeychainStore::KeychainStore(QString service) : m_service(std::move(service)) {}

#ifdef TALLYROW_HAVE_KEYCHAIN
namespace {

// QtKeychain works with jobs that report back through the event loop; the
// program asks at moments where waiting for the answer is what it wants.
template <typename Job> void RunJob(Job& job) {
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // QtKeychain deletes a finished job by default; the jobs here are local objects, so that must
    // not happen.
    job.setAutoDelete(false);
    job.start();
    loop.exec();
}

} // namespace

bool KeychainStore::Available() const {
    // The probe runs at most once per object: -1 means not asked yet, and after that 0 or 1 stays
    // for the object's life, so a keyring that starts later is not seen.
    if (m_available < 0) {
        // Without a session bus there is no Secret Service to ask.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            m_available = 0;
        } else {
            QKeychain::ReadPasswordJob job(m_service);
            job.setKey(QStringLiteral("__probe__"));
            RunJob(job);
            // EntryNotFound counts as a working store: the probe key is not expected to exist, and
            // a store that can say so is answering.
            m_available =
                (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) ? 1
                                                                                               : 0;
        }
    }
    return m_available == 1;
}

std::optional<std::string> KeychainStore::ReadSecret(const std::string& account) {
    if (!Available())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(QString::fromStdString(account));
    RunJob(job);
    // A missing entry and a failing store both give nullopt, so a caller cannot tell them apart.
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData().toStdString();
}

bool KeychainStore::WriteSecret(const std::string& account, const std::string& secret) {
    if (!Available())
        return false;
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(QString::fromStdString(account));
    job.setTextData(QString::fromStdString(secret));
    RunJob(job);
    return job.error() == QKeychain::NoError;
}

bool KeychainStore::DeleteSecret(const std::string& account) {
    if (!Available())
        return false;
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(QString::fromStdString(account));
    RunJob(job);
    return job.error() == QKeychain::NoError;
}
#else
// Built without QtKeychain, every call answers as an absent store, so no secret is ever kept.
bool KeychainStore::Available() const {
    return false;
}
std::optional<std::string> KeychainStore::ReadSecret(const std::string&) {
    return std::nullopt;
}
bool KeychainStore::WriteSecret(const std::string&, const std::string&) {
    return false;
}
bool KeychainStore::DeleteSecret(const std::string&) {
    return false;
}
#endif

} // namespace App
