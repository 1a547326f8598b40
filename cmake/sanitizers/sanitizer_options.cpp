// The sanitizers' default options for every program of a sanitizer build (-DQUARVEL_SANITIZE):
// they hold without any environment (tests, programs the tests start, a person's run), and
// ASAN_OPTIONS and the like still add to them or override them.

#define QUARVEL_USED extern "C" __attribute__((used, visibility("default"))) const char*

QUARVEL_USED __asan_default_options() {
  return "strict_string_checks=1:detect_stack_use_after_return=1";
}

QUARVEL_USED __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}

QUARVEL_USED __lsan_default_options() {
  return "suppressions=" QUARVEL_SANITIZER_DIR "/lsan.supp:print_suppressions=0";
}

QUARVEL_USED __tsan_default_options() {
  return "suppressions=" QUARVEL_SANITIZER_DIR "/tsan.supp:halt_on_error=1:second_deadlock_stack=1";
}
