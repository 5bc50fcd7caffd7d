// ThreadSanitizer cannot see inside the system's cpp-httplib, which is not instrumented: a
// function-local static that one server thread builds is then read by the others through
// the inline fast path of its guard, which the sanitizer never sees, so each such read is
// reported as a race. Reports about accesses made by that library are silenced; everything
// in our own code is still checked.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so.0.11\n";
}
