// EXPECT_RUN_TIME_ERROR(statement, code): the statement raises that run-time error, its number and
// its message both as the program shows them; any other outcome fails with what happened instead.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "base/run_time_error.hpp"

namespace zandrel::testing {

// The number and message of each code, written out here so that the check does not read them back
// from the code under test.
struct RunTimeErrorText {
    ErrorCode code;
    int number;
    const char* message;
};
inline constexpr RunTimeErrorText RUN_TIME_ERROR_TEXTS[] = {
    {ErrorCode::IllegalFunctionCall, 5, "Illegal function call"},
    {ErrorCode::Overflow, 6, "Overflow"},
    {ErrorCode::OutOfMemory, 7, "Out of memory"},
    {ErrorCode::TypeMismatch, 13, "Type mismatch"},
    {ErrorCode::DeviceIoError, 57, "Device I/O error"},
    {ErrorCode::DiskFull, 61, "Disk full"},
    {ErrorCode::InputPastEndOfFile, 62, "Input past end of file"},
    {ErrorCode::TooManyFiles, 67, "Too many files"},
    {ErrorCode::PermissionDenied, 70, "Permission denied"},
    {ErrorCode::DiskNotReady, 71, "Disk not ready"},
    {ErrorCode::DiskMediaError, 72, "Disk-media error"},
    {ErrorCode::PathFileAccessError, 75, "Path/File access error"},
    {ErrorCode::PathNotFound, 76, "Path not found"},
};

inline RunTimeErrorText run_time_error_text(ErrorCode code) {
    for (const RunTimeErrorText& text : RUN_TIME_ERROR_TEXTS)
        if (text.code == code) return text;
    return {code, -1, "(a code this table lacks)"};
}

// Runs `call`; success when it raised `code` with the expected number and message.
template <typename Call>
::testing::AssertionResult raises_run_time_error(Call call, ErrorCode code) {
    const RunTimeErrorText expected = run_time_error_text(code);
    const auto wanted = [&] { return std::to_string(expected.number) + " \"" + expected.message + "\""; };
    try {
        call();
    } catch (const RunTimeError& error) {
        if (error.number() == expected.number && std::string(error.what()) == expected.message)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "raised run-time error " << error.number() << " \""
                                             << error.what() << "\", expected " << wanted();
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure()
               << "threw \"" << error.what() << "\", expected run-time error " << wanted();
    } catch (...) {
        return ::testing::AssertionFailure() << "threw something else, expected run-time error " << wanted();
    }
    return ::testing::AssertionFailure() << "raised nothing, expected run-time error " << wanted();
}

}  // namespace zandrel::testing

#define EXPECT_RUN_TIME_ERROR(statement, code) \
    EXPECT_TRUE(::zandrel::testing::raises_run_time_error([&] { statement; }, code))
#define ASSERT_RUN_TIME_ERROR(statement, code) \
    ASSERT_TRUE(::zandrel::testing::raises_run_time_error([&] { statement; }, code))
