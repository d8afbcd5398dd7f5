// The small variant of dispatch calls: the automation types the controls speak.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace platform::com {

// A caller-owned byte buffer and how many bytes it holds; a control never reads or writes past capacity.
struct ByteBuffer {
    std::uint8_t* data = nullptr;
    std::int32_t capacity = 0;
};

enum class VarType : std::uint8_t {
    Empty,     // no value (void results)
    Short,     // 16-bit signed
    Long,      // 32-bit signed
    String,    // 8-bit characters
    ShortRef,  // out argument: pointer to a 16-bit value
    LongRef,   // out argument: pointer to a 32-bit value
    Bytes,     // byte buffer with its capacity
};

using Variant = std::variant<std::monostate, std::int16_t, std::int32_t, std::string, std::int16_t*, std::int32_t*,
                             ByteBuffer>;

inline VarType typeOf(const Variant& v) { return static_cast<VarType>(v.index()); }

// The variant type of a C++ argument or result type.
template <typename T> struct VarTypeOf;
template <> struct VarTypeOf<void> { static constexpr VarType value = VarType::Empty; };
template <> struct VarTypeOf<std::int16_t> { static constexpr VarType value = VarType::Short; };
template <> struct VarTypeOf<std::int32_t> { static constexpr VarType value = VarType::Long; };
template <> struct VarTypeOf<std::string> { static constexpr VarType value = VarType::String; };
template <> struct VarTypeOf<std::int16_t*> { static constexpr VarType value = VarType::ShortRef; };
template <> struct VarTypeOf<std::int32_t*> { static constexpr VarType value = VarType::LongRef; };
template <> struct VarTypeOf<ByteBuffer> { static constexpr VarType value = VarType::Bytes; };

const char* typeName(VarType type);

}  // namespace platform::com
