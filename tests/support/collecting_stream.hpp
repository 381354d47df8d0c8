// A MessageStream for tests: keeps what the program writes to a redirected standard output, each
// line end as '\n'.
#pragma once

#include <string>
#include <string_view>

#include "console/devices.hpp"

namespace zandrel::testing {

class CollectingStream final : public MessageStream {
public:
    void write(std::string_view bytes) override { text += bytes; }
    void line_end() override { text += '\n'; }
    std::string text;
};

}  // namespace zandrel::testing
