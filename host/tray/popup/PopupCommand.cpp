#include "host/tray/popup/PopupCommand.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/WriteAll.h"
#include "host/tray/popup/PopupDocument.h"
#include "host/tray/popup/PopupWindow.h"

namespace vork::host {
namespace {

constexpr std::string_view kProgram = "VORKWidget";

// The first line of stdin, the document; what came after it is left unread.
Result<std::string> readDocument(int input) {
  constexpr std::string_view kWhat = "cannot read the popup's items";
  std::string text;
  char byte = 0;
  // A byte at a time: the rest of stdin is the popup's lifeline, not part of the document, and
  // the document is short.
  for (;;) {
    const ssize_t n = ::read(input, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Error::system(std::string(kWhat)));
    if (n == 0) return fail(Error::failure(std::string(kWhat), "stdin ended before a whole line"));
    if (byte == '\n') return text;
    if (text.size() + 1 >= kMaxPopupDocument)
      return fail(
          Error::failure(std::string(kWhat), "they are longer than " + std::to_string(kMaxPopupDocument) + " bytes"));
    text.push_back(byte);
  }
}

Result<std::optional<std::string>> popup() {
  const std::string document = TRY(readDocument(STDIN_FILENO));
  const PopupRequest request = TRY(parsePopupDocument(document));
  return showPopup(request, STDIN_FILENO);
}

}  // namespace

std::optional<int> runPopupCommand(int argc, char** argv) {
  if (argc < 2 || argv[1] != kPopupCommand) return std::nullopt;
  if (argc != 2) return reportError(kProgram, Error::usage("the popup child takes its items on stdin, no arguments"));
  const auto chosen = popup();
  if (!chosen) return reportError(kProgram, chosen.error());
  if (!*chosen) return 0;
  if (const auto written = writeAll(STDOUT_FILENO, **chosen + "\n"); !written)
    return reportError(kProgram, written.error());
  return 0;
}

}  // namespace vork::host
