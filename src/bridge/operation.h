// The bridge's operation table: each page operation by name, with the argument counts it
// takes and the named function that runs it; the guard that turns a failure into the
// failure record (or, for a step that must not stop its caller, into a warning); and the
// answer records every family shares. Each family file registers its operations with
// register_<family>_operations.
#pragma once

#include <cstddef>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_text.h"
#include "base/logging.h"

namespace tavlin {

class Api;
class Args;

// The answers an operation gives instead of failing the page's call:
// {"ok": false, "error": text} and {"ok": true}; an answer with more to say starts from
// ok_record() so "ok" comes first.
ordered_json failure_record(const std::string& error);
ordered_json ok_record();
// {"ok": false, "cancel": true}: the user closed a dialog without choosing.
ordered_json cancel_record();

// A call the bridge refuses before changing anything: the wrong number of arguments, an
// argument of the wrong type, a value outside its range or bounds, or a bad position
// (the transport answers 400).
class BadArguments : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What a failure inside an operation becomes.
enum class OnFailure {
  raise,   // the call fails (the transport's status for it)
  answer,  // the failure record, the failure logged: the page's call itself never fails
};

// One page operation: the bridge it works on and its positional arguments, its answer.
using OperationFn = ordered_json (*)(Api&, const Args&);

struct Operation {
  std::size_t min_args = 0;
  std::size_t max_args = 0;
  OperationFn run = nullptr;
  OnFailure on_failure = OnFailure::raise;
};

class OperationTable {
 public:
  void add(std::string name, std::size_t min_args, std::size_t max_args, OperationFn run,
           OnFailure on_failure = OnFailure::raise);
  // The operation called `name`; null when there is none.
  const Operation* find(std::string_view name) const;
  // The names, in the order they were added.
  const std::vector<std::string>& names() const { return order_; }

 private:
  std::map<std::string, Operation, std::less<>> operations_;
  std::vector<std::string> order_;
};

namespace detail {
logging::Logger operations_log();
}  // namespace detail

// Runs `body`. When it answers a record, a failure becomes the failure record with the
// failure's text, logged under `what` unless it is a refused argument (the caller's own
// fault, told in the answer). When it answers nothing, a failure is logged under `what`
// and the caller carries on (a closing step, a side effect the answer does not wait for).
template <class Body>
auto guarded(std::string_view what, Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  static_assert(std::is_void_v<Result> || std::is_same_v<Result, ordered_json>);
  try {
    return body();
  } catch (const BadArguments& e) {
    if constexpr (std::is_void_v<Result>) {
      logging::log_error(detail::operations_log(), spdlog::level::warn, what, e);
    } else {
      return failure_record(e.what());
    }
  } catch (const std::exception& e) {
    logging::log_error(detail::operations_log(), spdlog::level::warn, what, e);
    if constexpr (!std::is_void_v<Result>) return failure_record(e.what());
  } catch (...) {
    // Only a step that must not stop its caller swallows what is no exception of ours.
    if constexpr (!std::is_void_v<Result>) throw;
    detail::operations_log()->warn("{}", what);
  }
}

// Each family's operations, added to the table in the order the page lists them.
void register_core_operations(OperationTable& table);
void register_profile_operations(OperationTable& table);
void register_tool_operations(OperationTable& table);
void register_update_operations(OperationTable& table);
void register_stats_operations(OperationTable& table);

}  // namespace tavlin
