#include "line_splitter.h"

#include <utility>

namespace zd {

namespace {

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where to cut `part` to take at most `room` bytes: before a UTF-8 character rather than inside it, unless
// that leaves nothing to take.
std::size_t cut_point(std::string_view part, std::size_t room, bool nothing_pending) {
  std::size_t cut = room;
  while (cut > 0 && cut < part.size() && room - cut < 3 && is_continuation_byte(part[cut])) --cut;
  if (cut < part.size() && is_continuation_byte(part[cut])) return room;  // not UTF-8 here anyway
  return cut == 0 && nothing_pending ? room : cut;
}

}  // namespace

void LineSplitter::add(std::string_view part, bool ends, const Sink& sink) {
  while (pending_.size() + part.size() > max_line_) {
    const std::size_t cut = cut_point(part, max_line_ - pending_.size(), pending_.empty());
    pending_.append(part.substr(0, cut));
    part.remove_prefix(cut);
    sink(std::exchange(pending_, {}), true);
  }
  pending_.append(part);
  if (ends) sink(std::exchange(pending_, {}), false);
}

void LineSplitter::feed(std::string_view bytes, const Sink& sink) {
  // Up to the last line feed, lines end at line feeds only; after it, at carriage returns.
  std::size_t start = 0;
  for (std::size_t lf; (lf = bytes.find('\n', start)) != std::string_view::npos; start = lf + 1)
    add(bytes.substr(start, lf + 1 - start), true, sink);
  for (std::size_t cr; (cr = bytes.find('\r', start)) != std::string_view::npos; start = cr + 1)
    add(bytes.substr(start, cr + 1 - start), true, sink);
  add(bytes.substr(start), false, sink);
}

void LineSplitter::finish(const Sink& sink) {
  if (!pending_.empty()) sink(std::exchange(pending_, {}), false);
}

}  // namespace zd
