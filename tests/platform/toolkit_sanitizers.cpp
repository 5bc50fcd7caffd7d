// The sanitizers' defaults for tests that run the toolkit's libraries (GTK, WebKitGTK,
// fontconfig): what those libraries keep for good is not ours to report.

// Under LeakSanitizer: what the toolkit's libraries keep for the life of the process
// (fontconfig's configuration, loaded once; the patterns Pango's font map matched and keeps;
// the JavaScript engine's allocator, GLib's start-up tables, the file chooser's sort keys).
// Each is named by the frame that keeps it, not by fontconfig as a whole: a pattern our own
// code takes from fontconfig and never frees has neither frame on its stack and is reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:FcInitLoadConfigAndFonts\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:_dl_init\n"
         "leak:g_strconcat\n";
}

// The toolkit's libraries are built without frame pointers: only the slow unwinder gives
// their leaks whole stacks, which the suppressions above need to tell theirs from ours.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

// Under ThreadSanitizer: WebKit, its JavaScript engine and the toolkit are not instrumented
// and synchronise with their own primitives, so only accesses made by instrumented code
// (ours) are checked.
extern "C" const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}
