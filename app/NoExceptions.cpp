// The C++ library's failure paths in a program built without exceptions. The library's own
// versions throw, and a throw brings the exception runtime (unwinder, type information, the
// string instantiations its exception types hold) into the exe. Here each ends the program with a
// message instead. None of them can happen with the program's inputs (fields of at most 300
// characters); they stand for a fault of the program or a machine out of memory. Linked into the
// program only: the tests keep the library's exceptions.
#include "gui/Win32.h"

#include <bits/functexcept.h>

#include <cstdlib>
#include <new>
#include <string>

namespace std
{

void __throw_bad_alloc()
{
    gui::EndProgram("out of memory");
}

void __throw_bad_array_new_length()
{
    gui::EndProgram("out of memory (array length)");
}

void __throw_length_error(const char* what)
{
    gui::EndProgram(what);
}

void __throw_logic_error(const char* what)
{
    gui::EndProgram(what);
}

void __throw_out_of_range(const char* what)
{
    gui::EndProgram(what);
}

void __throw_out_of_range_fmt(const char* format, ...)
{
    // The format names the function and holds %zu placeholders: enough to find the fault.
    gui::EndProgram(format);
}

void __throw_invalid_argument(const char* what)
{
    gui::EndProgram(what);
}

void __throw_bad_function_call()
{
    gui::EndProgram("an empty event handler was called");
}

} // namespace std

// A pure virtual function called during construction or destruction.
extern "C" void __cxa_pure_virtual()
{
    gui::EndProgram("pure virtual function called");
}

// The library's operator new throws std::bad_alloc; this one ends the program the same way the
// paths above do, without the exception runtime.
void* operator new(std::size_t size)
{
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    std::__throw_bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

// What the library itself asks for without exceptions (std::stable_sort's buffer): null when
// there is no memory, as promised.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

// The library's own instantiations of std::string and std::wstring (string-inst.o, wstring-inst.o)
// are compiled with exceptions: their unwind tables bring the personality routine, and with it the
// whole exception runtime and a demangler, into the exe. These, compiled without, take their place.
template class std::__cxx11::basic_string<char>;
template class std::__cxx11::basic_string<wchar_t>;
