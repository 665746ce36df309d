#include "service/session/call_log.h"

#include <time.h>

namespace service {
namespace {

std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
  return text;
}

// The text with control characters shown as spaces, so that a line stays one line.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return line;
}

}  // namespace

void CallLog::Record(std::string_view operation, std::chrono::nanoseconds duration,
                     std::string_view fault, std::string_view user) {
  char milliseconds[32];
  std::snprintf(milliseconds, sizeof milliseconds, "%.2f",
                std::chrono::duration<double, std::milli>(duration).count());
  std::string line = Timestamp() + " " + OneLine(operation) + " " + milliseconds + " ms ";
  line += fault.empty() ? std::string("ok") : "fault \"" + OneLine(fault) + "\"";
  line += " user=" + (user.empty() ? std::string("-") : OneLine(user));
  Write(line);
}

void CallLog::Refused(std::string_view client, std::string_view reason) {
  Write(Timestamp() + " refused \"" + OneLine(reason) +
        "\" client=" + (client.empty() ? std::string("-") : OneLine(client)));
}

void CallLog::Note(std::string_view text) {
  Write(Timestamp() + " " + OneLine(text));
}

void CallLog::Write(const std::string& line) {
  std::lock_guard lock(mutex_);
  std::fputs((line + "\n").c_str(), out_);
  std::fflush(out_);
}

}  // namespace service
