/*
 * Compiles the parsed parts of one URL component into a matcher of one of three kinds. Fixed text
 * alone gives an exact comparison. Text around a single unmodified full wildcard gives a prefix
 * and suffix check. Anything else becomes a small byte-code program that ProgramBuilder emits and
 * run_program simulates as an NFA. Regular expression groups are rejected at compile time.
 */
#include "host/acl/component_matcher.h"

#include <functional>

#include "host/acl/special_schemes.h"

namespace host::acl::urlpattern {

// Matching runs on bytes. The components of a serialized URL are ASCII, so
// a byte is a code point there, and none holds a line terminator, so the
// standard's "." matches every byte of them.

namespace {

using Instruction = ComponentMatcher::Instruction;
using Op = Instruction::Op;

// Emits instructions in order. split and jump targets are absolute indices, patched in after the
// body they skip has been emitted.
class ProgramBuilder {
public:
    explicit ProgramBuilder(const Options& options) : options_(options) {}

    // A modifier on fixed text applies to the whole text, so "abc" marked optional skips all three
    // bytes together.
    void part(const Part& part) {
        if (part.type == PartType::fixed_text) {
            quantified(part.modifier, [&] { literal(part.value); });
            return;
        }
        const auto group = [&] { group_body(part.type); };
        if (part.prefix.empty() && part.suffix.empty()) {
            quantified(part.modifier, group);
            return;
        }
        const auto affixed = [&] {
            literal(part.prefix);
            group();
            literal(part.suffix);
        };
        switch (part.modifier) {
            case Modifier::none: affixed(); break;
            case Modifier::optional: optional(affixed); break;
            // Zero-or-more with affixes is one-or-more made optional, so each repetition keeps its
            // suffix and prefix between groups.
            case Modifier::zero_or_more: optional([&] { repeated_with_affixes(part); }); break;
            case Modifier::one_or_more: repeated_with_affixes(part); break;
        }
    }

    // The match instruction is always last; a thread sitting on it when input ends means success.
    std::vector<Instruction> finish() {
        emit({Op::match, 0, 0, 0});
        return std::move(program_);
    }

private:
    using Emitter = std::function<void()>;

    std::uint32_t here() const { return static_cast<std::uint32_t>(program_.size()); }
    void emit(Instruction instruction) { program_.push_back(instruction); }

    void literal(std::string_view text) {
        for (const char c : text) emit({Op::byte, c, 0, 0});
    }

    // A segment wildcard is one or more code points other than the
    // delimiter; a full wildcard any run, the empty one included.
    void group_body(PartType type) {
        if (type == PartType::segment_wildcard) {
            // With delimiter "/", this is byte_other_than '/' at start, then split(start,
            // start+2): loop back for more or go on. Only the first byte of the delimiter is used.
            // here() is evaluated before the push, so here()+1 lands just past the split.
            const std::uint32_t start = here();
            if (options_.delimiter_code_point.empty()) emit({Op::any_byte, 0, 0, 0});
            else emit({Op::byte_other_than, options_.delimiter_code_point.front(), 0, 0});
            emit({Op::split, 0, start, here() + 1});
            return;
        }
        star([&] { emit({Op::any_byte, 0, 0, 0}); });
    }

    void quantified(Modifier modifier, const Emitter& body) {
        switch (modifier) {
            case Modifier::none: body(); break;
            case Modifier::optional: optional(body); break;
            case Modifier::zero_or_more: star(body); break;
            case Modifier::one_or_more:
                body();
                star(body);
                break;
        }
    }

    // <prefix><group>(?:<suffix><prefix><group>)*<suffix>
    void repeated_with_affixes(const Part& part) {
        literal(part.prefix);
        group_body(part.type);
        star([&] {
            literal(part.suffix);
            literal(part.prefix);
            group_body(part.type);
        });
        literal(part.suffix);
    }

    // Emits split(body, past body); the second target is known only after the body is emitted.
    void optional(const Emitter& body) {
        const std::uint32_t split = here();
        emit({Op::split, 0, 0, 0});
        body();
        program_[split].x = split + 1;
        program_[split].y = here();
    }

    // Emits split, body, jump back to the split. The split's second target is just past the jump.
    void star(const Emitter& body) {
        const std::uint32_t split = here();
        emit({Op::split, 0, 0, 0});
        body();
        emit({Op::jump, 0, split, 0});
        program_[split].x = split + 1;
        program_[split].y = here();
    }

    const Options& options_;
    std::vector<Instruction> program_;
};

// A Pike-style simulation: every thread advances in step, so the time is
// bounded by input length times program length whatever the pattern.
bool run_program(const std::vector<Instruction>& program, std::string_view input) {
    // current and next hold only consuming or match instructions. splits and jumps are followed at
    // once when a thread is added.
    std::vector<std::uint32_t> current;
    std::vector<std::uint32_t> next;
    std::vector<std::size_t> added_at(program.size(), static_cast<std::size_t>(-1));
    std::function<void(std::vector<std::uint32_t>&, std::uint32_t, std::size_t)> add_thread =
        [&](std::vector<std::uint32_t>& list, std::uint32_t pc, std::size_t step) {
            // added_at records the step at which each instruction was last queued. This keeps each
            // instruction at most once per step and ends loops around an empty star body; it
            // starts at the maximum size_t so step 0 is not mistaken for seen.
            if (added_at[pc] == step) return;
            added_at[pc] = step;
            const Instruction& instruction = program[pc];
            if (instruction.op == Op::jump) {
                add_thread(list, instruction.x, step);
            } else if (instruction.op == Op::split) {
                add_thread(list, instruction.x, step);
                add_thread(list, instruction.y, step);
            } else {
                list.push_back(pc);
            }
        };
    add_thread(current, 0, 0);
    // The loop stops early once no thread survives. The check after the loop then finds nothing
    // and returns false.
    for (std::size_t i = 0; i < input.size() && !current.empty(); ++i) {
        const char c = input[i];
        next.clear();
        for (const std::uint32_t pc : current) {
            const Instruction& instruction = program[pc];
            const bool advances = (instruction.op == Op::byte && instruction.byte == c) ||
                                  instruction.op == Op::any_byte ||
                                  (instruction.op == Op::byte_other_than && instruction.byte != c);
            // A match instruction never advances, so it survives only when it is reached as the
            // input runs out.
            if (advances) add_thread(next, pc + 1, i + 1);
        }
        current.swap(next);
    }
    for (const std::uint32_t pc : current) {
        if (program[pc].op == Op::match) return true;
    }
    return false;
}

}  // namespace

// Example: fixed "api", a full wildcard, then fixed ".json" give head "api", tail ".json" and kind
// wildcard, which matches "api.json" and "api-v2.json".
Result<ComponentMatcher> ComponentMatcher::compile(const std::vector<Part>& parts,
                                                   const Options& options) {
    ComponentMatcher matcher;
    bool simple = true;
    bool seen_wildcard = false;
    for (const Part& part : parts) {
        if (part.type == PartType::regexp) {
            return make_error("regular expression groups are not supported");
        }
        // Any modifier, a segment wildcard, or a second full wildcard forces the automaton. The
        // loop still goes on so that a later regexp part is rejected.
        if (part.modifier != Modifier::none || part.type == PartType::segment_wildcard ||
            (part.type == PartType::full_wildcard && seen_wildcard)) {
            simple = false;
            continue;
        }
        // Fixed text before the first wildcard builds the head, and text after it builds the tail.
        std::string& side = seen_wildcard ? matcher.tail_ : matcher.head_;
        if (part.type == PartType::fixed_text) {
            side += part.value;
            continue;
        }
        // The wildcard's prefix ends the head and its suffix starts the tail, before any text that
        // follows.
        matcher.head_ += part.prefix;
        matcher.tail_ += part.suffix;
        seen_wildcard = true;
    }
    if (simple) {
        matcher.kind_ = seen_wildcard ? Kind::wildcard : Kind::literal;
        return matcher;
    }
    ProgramBuilder builder(options);
    for (const Part& part : parts) builder.part(part);
    matcher.kind_ = Kind::automaton;
    // The automaton ignores head_ and tail_, so text gathered before the loop found a complex part
    // is discarded.
    matcher.head_.clear();
    matcher.tail_.clear();
    matcher.program_ = builder.finish();
    return matcher;
}

bool ComponentMatcher::matches(std::string_view input) const {
    switch (kind_) {
        case Kind::literal: return input == head_;
        case Kind::wildcard:
            // The length check stops head and tail from overlapping: head "ab", tail "ba" and
            // input "aba" pass both affix checks, but 3 < 4 refuses it.
            return input.size() >= head_.size() + tail_.size() && input.starts_with(head_) &&
                   input.ends_with(tail_);
        case Kind::automaton: return run_program(program_, input);
    }
    return false;
}

Result<ComponentMatcher> compile_component(std::string_view input,
                                           EncodingCallback encoding_callback,
                                           const Options& options) {
    auto parts = parse_pattern_string(input, options, encoding_callback);
    if (!parts) return parts.error();
    return ComponentMatcher::compile(parts.value(), options);
}

// True when the protocol pattern matches at least one special scheme's name.
bool protocol_component_matches_a_special_scheme(const ComponentMatcher& protocol) {
    for (const SpecialScheme& special : special_schemes) {
        if (protocol.matches(special.scheme)) return true;
    }
    return false;
}

}  // namespace host::acl::urlpattern
