// A gifsicle that stays alive long enough to be seen: reads the GIF on standard input, waits
// three seconds and gives it back unchanged. Inside an engine's sandbox it may execute nothing,
// so it cannot be a script that runs the real gifsicle after a sleep.
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

int main() {
  std::vector<char> gif;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) return 1;
    if (n == 0) break;
    gif.insert(gif.end(), buffer, buffer + n);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (std::size_t written = 0; written < gif.size();) {
    const ssize_t n = write(STDOUT_FILENO, gif.data() + written, gif.size() - written);
    if (n <= 0) return 1;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}
