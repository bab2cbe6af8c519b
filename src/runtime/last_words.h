#pragma once
// What the program writes as Ctrl-C, a closed console or a request to stop
// ends it at once (runtime/startup_*.cc), just before it ends: the layer that
// writes to the console sets it, to leave the console tidy. On POSIX it runs
// in the signal handler, so it makes async-signal-safe calls only; on Windows
// it runs on the thread of the console's Ctrl handler.
namespace last_words {

using Words = void (*)();

void set(Words words);
// Runs what was set, if anything.
void say();

}  // namespace last_words
