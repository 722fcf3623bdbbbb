#pragma once

#include <string>

namespace lumastra {

// What one upload came to: whether the host took the file, and the name it keeps it under
// (the name that was sent when the host named none, and always after a failure). A failure
// says why in `cause`, a line in Turkish for the user.
struct UploadOutcome {
  bool success = false;
  std::string server_filename;
  std::string cause;
};

struct ReplyVerdict {
  UploadOutcome outcome;
  std::string console_line;  // empty when the verdict is silent
};

// Decides from the host's reply whether the upload succeeded. A body that looks like a JSON
// object (its first non-blank byte is "{" or its last is "}") is judged as JSON or fails; only
// other text is searched for keywords. A body that is not UTF-8 never succeeds as JSON, and
// is read as Windows-1254 where it is shown.
ReplyVerdict judge_reply(long status, const std::string& body, const std::string& sent_name);

}  // namespace lumastra
