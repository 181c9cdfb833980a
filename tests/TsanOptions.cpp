// SPDX-License-Identifier: GPL-3.0-or-later
// ThreadSanitizer's defaults for the suites, wherever they run.
//
// Qt is not built with ThreadSanitizer, so its locks are invisible to it,
// and what two of Qt's threads hand each other through them (its paint
// threads, made at start-up) looks like a race. As scripts/test says for
// the runs it makes, accesses from code built without the sanitizer are
// ignored; this says it too for runs it does not make, such as listing a
// suite's tests while it is built. The environment's TSAN_OPTIONS come on
// top.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
