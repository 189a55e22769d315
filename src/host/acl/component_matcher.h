#pragma once

// A URL-pattern component's part list, compiled once into a matcher with the
// meaning of the standard's generated regular expression (anchored at both
// ends). Custom regexp groups are refused at compile time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/acl/url_pattern_parser.h"
#include "host/base/result.h"

namespace host::acl::urlpattern {

class ComponentMatcher {
public:
    [[nodiscard]] static Result<ComponentMatcher> compile(const std::vector<Part>& parts,
                                                          const Options& options);

    [[nodiscard]] bool matches(std::string_view input) const;
    // True when every input matches, so that callers may skip the component.
    [[nodiscard]] bool matches_everything() const {
        return kind_ == Kind::wildcard && head_.empty() && tail_.empty();
    }

    struct Instruction {
        enum class Op : std::uint8_t { byte, any_byte, byte_other_than, split, jump, match };
        Op op = Op::match;
        char byte = 0;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
    };

private:
    // Most components are fixed text, or fixed text around one full
    // wildcard; only the rest run the general automaton.
    enum class Kind { literal, wildcard, automaton };

    Kind kind_ = Kind::literal;
    std::string head_;
    std::string tail_;
    std::vector<Instruction> program_;
};

// "compile a component": parse the pattern string, encode its fixed pieces
// and build the matcher.
[[nodiscard]] Result<ComponentMatcher> compile_component(std::string_view input,
                                                         EncodingCallback encoding_callback,
                                                         const Options& options);

// "protocol component matches a special scheme".
[[nodiscard]] bool protocol_component_matches_a_special_scheme(const ComponentMatcher& protocol);

}  // namespace host::acl::urlpattern
