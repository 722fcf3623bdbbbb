#pragma once

#include <vector>

#include "platform/desktop/file_patterns.hpp"
#include "tk/dialogs.hpp"

namespace lumastra {

// The filters of both file dialogs; the first is active when a dialog opens.
inline const std::vector<tk::FileType> kImageFileTypes{
    {"Resim dosyaları", "*.jpg *.jpeg *.png *.gif *.bmp *.webp"},
    {"Tüm dosyalar", platform::all_files_pattern()}};

}  // namespace lumastra
