#pragma once

#include <cstdint>
#include <vector>

namespace lumastra::image::detail {

// Makes a complete raw deflate stream joinable: its last block no longer claims to be the last,
// and an empty stored block brings it to a byte boundary, so that another raw deflate stream can
// follow it byte for byte (each piece's matches stay inside it). Throws std::runtime_error when
// `deflated` is not a complete deflate stream.
void end_without_final_block(std::vector<std::uint8_t>& deflated);

}  // namespace lumastra::image::detail
