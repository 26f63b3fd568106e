/** @file toolchain_compat.h  What the C++ library of Debian's Emscripten (3.1.6) lacks of
 *  C++20 and the game uses. The browser build includes this header before every source
 *  file (cmake/Web.cmake); a newer library makes it do nothing. */
#pragma once

#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
