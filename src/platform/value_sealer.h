// A protection the system itself offers for a secret at rest, bound to the user's account
// (the Windows Data Protection API), with the stored form it has always had: its mark, then
// the standard Base64 of the system's protected bytes. The configuration's secure store
// asks it first for values in its form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavlin {

class ValueSealer {
 public:
  virtual ~ValueSealer() = default;
  // The mark that starts every stored text of this form ("dpapi:").
  virtual std::string_view mark() const = 0;
  // The stored form of a non-empty `value`; nothing when the system could not protect it
  // (the value is then never stored in the clear). Never throws.
  virtual std::optional<std::string> seal(const std::string& value) const = 0;
  // The value of a stored text of this form; nothing when it does not open on this account
  // (another account or machine, damaged). Never throws.
  virtual std::optional<std::string> open(const std::string& stored) const = 0;
};

}  // namespace tavlin
