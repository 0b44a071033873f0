// What the Envelope command keeps: the eight lines of the envelope, its
// style, and while the command runs the return address chosen and the line
// being edited.
#pragma once

#include <array>
#include <string>

constexpr int kEnvelopeLines = 8;  // 0-3 return address, 4-6 addressee, 7 extra line
constexpr int kEnvelopeLineWidth = 32;
constexpr int kEnvelopeStyles = 3;  // Business, Personal, Greeting
// Return address choices 0 to 3 are the settings' return addresses 1 to 4.
constexpr int kPrePrintedReturnAddress = 4;

struct EnvelopeState {
    std::array<std::string, kEnvelopeLines> lines{
        std::string(kEnvelopeLineWidth, ' '), std::string(kEnvelopeLineWidth, ' '),
        std::string(kEnvelopeLineWidth, ' '), std::string(kEnvelopeLineWidth, ' '),
        std::string(kEnvelopeLineWidth, ' '), std::string(kEnvelopeLineWidth, ' '),
        std::string(kEnvelopeLineWidth, ' '), std::string(kEnvelopeLineWidth, ' ')};
    int style = 0;
    int return_address = 0;
    int field = 0;
};
