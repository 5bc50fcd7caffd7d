// The sealing key kept in the desktop's Secret Service (GNOME Keyring, KWallet) through
// libsecret. Unavailable when no session bus or no Secret Service answers.
#pragma once

#include "platform/key_store.h"

namespace tavlin {

class SecretServiceKeyStore final : public KeyStore {
 public:
  std::string name() const override { return "Secret Service"; }
  status load(std::vector<unsigned char>& key) override;
  bool store(const std::vector<unsigned char>& key) override;
};

}  // namespace tavlin
