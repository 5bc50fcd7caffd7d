// One Tavlin per session on Windows: a named mutex held for the life of the process, and a
// named pipe of the session through which a second start asks the first to come forward.
#include "platform/single_instance.h"

#include <windows.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/logging.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace tavlin {
namespace {

using win32::UniqueHandle;

constexpr DWORD REQUEST_WAIT_MS = 1000;
constexpr DWORD REPLY_WAIT_MS = 2000;

// Mutex names without "Global\" are the session's; the pipe's namespace is the machine's,
// so its name carries the session.
std::wstring pipe_name(const std::string& mutex_name) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return L"\\\\.\\pipe\\" + win32::to_wide(mutex_name) + L"-" + std::to_wstring(session);
}

std::runtime_error sys_error(const std::string& what) {
  return std::runtime_error(what + ": " + win32::error_text(GetLastError()));
}

// Waits for an overlapped operation on `h` with the stop event beside it; false when it
// did not finish in time, or the stop came (the operation is then cancelled).
bool finish(HANDLE h, OVERLAPPED& ov, HANDLE stop, DWORD ms, DWORD& bytes) {
  const HANDLE events[2] = {ov.hEvent, stop};
  const DWORD rc = WaitForMultipleObjects(stop != nullptr ? 2 : 1, events, FALSE, ms);
  if (rc != WAIT_OBJECT_0) {
    CancelIoEx(h, &ov);
    GetOverlappedResult(h, &ov, &bytes, TRUE);
    return false;
  }
  return GetOverlappedResult(h, &ov, &bytes, FALSE) != 0;
}

// The running one's reply without its line feed, or nothing when it gave none.
std::string ask_first_instance(const std::string& mutex_name, InstanceRequest request) {
  const std::wstring name = pipe_name(mutex_name);
  if (!WaitNamedPipeW(name.c_str(), REPLY_WAIT_MS)) return {};
  UniqueHandle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  if (pipe.get() == INVALID_HANDLE_VALUE) return {};
  // A freshly started program may bring a window to the front; the first may then do it.
  ULONG server = 0;
  if (GetNamedPipeServerProcessId(pipe.get(), &server)) AllowSetForegroundWindow(server);
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return {};
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  DWORD bytes = 0;
  const std::string line = request_line(request);
  if (!WriteFile(pipe.get(), line.data(), static_cast<DWORD>(line.size()), nullptr, &ov) &&
      GetLastError() != ERROR_IO_PENDING) {
    return {};
  }
  if (!finish(pipe.get(), ov, nullptr, REPLY_WAIT_MS, bytes)) return {};
  char reply[8] = {};
  ResetEvent(event.get());
  ov = OVERLAPPED{};
  ov.hEvent = event.get();
  if (!ReadFile(pipe.get(), reply, sizeof reply, nullptr, &ov) &&
      GetLastError() != ERROR_IO_PENDING) {
    return {};
  }
  if (!finish(pipe.get(), ov, nullptr, REPLY_WAIT_MS, bytes)) return {};
  if (bytes <= 1 || reply[bytes - 1] != '\n') return {};
  return std::string(reply, bytes - 1);
}

}  // namespace

struct InstanceGuard::impl {
  UniqueHandle mutex;
  UniqueHandle pipe;
  UniqueHandle stop;
  std::thread thread;

  // One client at a time on the one instance of the pipe: connect, read the request, run
  // the handler, answer, disconnect.
  void serve(RequestHandlers& handlers) {
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return;
    for (;;) {
      OVERLAPPED ov{};
      ov.hEvent = event.get();
      ResetEvent(event.get());
      DWORD bytes = 0;
      if (!ConnectNamedPipe(pipe.get(), &ov)) {
        const DWORD e = GetLastError();
        if (e == ERROR_IO_PENDING) {
          if (!finish(pipe.get(), ov, stop.get(), INFINITE, bytes)) return;
        } else if (e != ERROR_PIPE_CONNECTED) {
          return;
        }
      }
      if (WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) return;
      answer(event.get(), handlers);
      DisconnectNamedPipe(pipe.get());
    }
  }

  void answer(HANDLE event, RequestHandlers& handlers) {
    char buf[16] = {};
    OVERLAPPED ov{};
    ov.hEvent = event;
    ResetEvent(event);
    DWORD bytes = 0;
    if (!ReadFile(pipe.get(), buf, sizeof buf - 1, nullptr, &ov) &&
        GetLastError() != ERROR_IO_PENDING) {
      return;
    }
    if (!finish(pipe.get(), ov, stop.get(), REQUEST_WAIT_MS, bytes)) return;
    const auto request = request_of_line(std::string(buf, bytes));
    if (!request) return;
    const std::string reply = handlers.run(*request) + "\n";
    ov = OVERLAPPED{};
    ov.hEvent = event;
    ResetEvent(event);
    if (WriteFile(pipe.get(), reply.data(), static_cast<DWORD>(reply.size()), nullptr, &ov) ||
        GetLastError() == ERROR_IO_PENDING) {
      finish(pipe.get(), ov, stop.get(), REQUEST_WAIT_MS, bytes);
      FlushFileBuffers(pipe.get());
    }
  }
};

InstanceGuard::InstanceGuard(std::unique_ptr<impl> p) : impl_(std::move(p)) {
  if (impl_->pipe) impl_->thread = std::thread([this] { impl_->serve(handlers_); });
}

InstanceGuard::~InstanceGuard() {
  if (impl_->thread.joinable()) {
    SetEvent(impl_->stop.get());
    impl_->thread.join();
  }
  if (impl_->mutex) ReleaseMutex(impl_->mutex.get());
}

SingleInstanceOutcome ensure_single_instance_named(const std::string& mutex_name,
                                                   InstanceRequest request) {
  SingleInstanceOutcome out;
  auto log = logging::get("main_web");
  try {
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, win32::to_wide(mutex_name).c_str()));
    const DWORD made = GetLastError();
    // A mutex of another security context of the same name answers access denied: it is
    // held all the same.
    if (made == ERROR_ALREADY_EXISTS || (!mutex && made == ERROR_ACCESS_DENIED)) {
      out.reply = ask_first_instance(mutex_name, request);
      out.outcome = SingleInstanceOutcome::kind::other_running;
      return out;
    }
    if (!mutex) throw sys_error("CreateMutexW " + mutex_name);
    auto p = std::make_unique<InstanceGuard::impl>();
    p->mutex = std::move(mutex);
    p->stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The default security of a pipe lets only its owner (and the system) write to it;
    // remote clients are refused. Without the pipe the mutex still guards; only the raise
    // request is lost.
    UniqueHandle pipe(CreateNamedPipeW(
        pipe_name(mutex_name).c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64, 64, 0,
        nullptr));
    if (p->stop && pipe.get() != INVALID_HANDLE_VALUE) p->pipe = std::move(pipe);
    out.guard.reset(new InstanceGuard(std::move(p)));
    out.outcome = SingleInstanceOutcome::kind::held;
  } catch (const std::exception& e) {
    logging::log_error(log, spdlog::level::err, "No se pudo crear el mutex de instancia única", e);
    out.outcome = SingleInstanceOutcome::kind::no_lock;
  }
  return out;
}

SingleInstanceOutcome ensure_single_instance(const std::filesystem::path&,
                                             InstanceRequest request) {
  return ensure_single_instance_named(SINGLE_INSTANCE_MUTEX, request);
}

}  // namespace tavlin
