#pragma once

#include <string>
#include <string_view>

namespace image_host {

// curl, like browsers, writes `"`, CR and LF of a multipart file name as %22, %0D and %0A and
// leaves every other byte (a literal '%' included) as it is; this undoes exactly that.
std::string decode_form_filename(std::string_view raw);

// The name a sent file is kept under in the uploads folder. A plain name is kept as it is;
// one that could leave the folder ("", ".", "..", a '/' or NUL inside) gets a derived name.
std::string storage_name(std::string_view sent_name);

}  // namespace image_host
