/*
 * Builds the small answer records and keeps the operation table: a map for lookup beside a vector
 * for registration order.
 */
#include "bridge/operation.h"

#include "base/errors.h"

namespace tavlin {

ordered_json failure_record(const std::string& error) {
  ordered_json r = ordered_json::object();
  r["ok"] = false;
  r["error"] = error_text(error);
  return r;
}

ordered_json ok_record() {
  ordered_json r = ordered_json::object();
  r["ok"] = true;
  return r;
}

ordered_json cancel_record() {
  ordered_json r = ordered_json::object();
  r["ok"] = false;
  r["cancel"] = true;
  return r;
}

void OperationTable::add(std::string name, std::size_t min_args, std::size_t max_args,
                         OperationFn run, OnFailure on_failure) {
  // Copied before the next line moves the name away. Add a name once: a repeat is listed twice
  // while the first operation stays.
  order_.push_back(name);
  operations_.emplace(std::move(name), Operation{min_args, max_args, run, on_failure});
}

const Operation* OperationTable::find(std::string_view name) const {
  // Searches by string_view without building a string; later adds leave the returned pointer
  // valid.
  const auto it = operations_.find(name);
  return it == operations_.end() ? nullptr : &it->second;
}

namespace detail {

logging::Logger operations_log() {
  return logging::get("webapi");
}

}  // namespace detail

}  // namespace tavlin
