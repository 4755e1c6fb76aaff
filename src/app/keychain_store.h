#pragma once

#include "shared/settings.h"

#include <QString>

namespace App {

// Secrets in the operating system's credential store (the Secret Service on
// this system). Where none answers, nothing is remembered: a password is
// never written anywhere else.
class KeychainStore : public MKesLib::CredentialStore {
public:
    explicit KeychainStore(QString service = QStringLiteral("Tallyrow"));
    bool Available() const override;
    std::optional<std::string> ReadSecret(const std::string& account) override;
    bool WriteSecret(const std::string& account, const std::string& secret) override;
    bool DeleteSecret(const std::string& account) override;

private:
    QString m_service;
    mutable int m_available = -1; // unknown until the store is first asked
};

} // namespace App
