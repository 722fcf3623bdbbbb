#pragma once

#include <string>

namespace lumastra {

// What one upload came to: whether the host took the file, and the name it keeps it under
// (the name that was sent when the host named none, and always after a failure).
struct UploadOutcome {
  bool success = false;
  std::string server_filename;
};

struct ReplyVerdict {
  UploadOutcome outcome;
  std::string console_line;  // empty when the verdict is silent
};

// Decides from the host's reply whether the upload succeeded.
ReplyVerdict judge_reply(long status, const std::string& body, const std::string& sent_name);

}  // namespace lumastra
