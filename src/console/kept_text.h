// A formatted text kept from record to record. Most status texts show the same values on
// record after record; the text is a function of those values alone, so it is made again only
// when they change.
#pragma once
#include <string>
#include <string_view>

#include "console/text.h"

namespace gv {

class KeptText {
public:
    // The text for the values spelled by key, made by make() when the key is new.
    template <class Make>
    const std::string& get(std::string_view key, Make make) {
        if (!made_ || !same_chars(key, key_)) {
            key_.assign(key);
            text_ = make();
            made_ = true;
        }
        return text_;
    }

private:
    bool made_ = false;
    std::string key_, text_;
};

}  // namespace gv
