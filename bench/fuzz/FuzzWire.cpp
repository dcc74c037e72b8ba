// Fuzz target of the frame decoder: any bytes either decode or raise EWireError, and what decodes encodes
// back to a message that decodes to the same thing.
#include "WireCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TWireLimits limits;
    limits.MaxFrame = 1 << 20;
    limits.MaxItems = 100000;
    // Small enough that the larger inputs are measured before they are read, as a server's requests are.
    limits.MaxMemory = 64 * 1024;
    try {
        TWireRequest r = DecodeRequest(bytes, limits);
        TWireRequest again = DecodeRequest(EncodeRequest(r), limits);
        if (again.Id != r.Id || again.Method != r.Method || again.Args.size() != r.Args.size()) std::abort();
        if (EncodeRequest(again) != EncodeRequest(r)) std::abort();
    } catch (const EWireError&) {
    }
    try {
        TWireResponse r = DecodeResponse(bytes, limits);
        if (EncodeResponse(DecodeResponse(EncodeResponse(r), limits)) != EncodeResponse(r)) std::abort();
    } catch (const EWireError&) {
    }
    try {
        Variant v = DecodeVariant(bytes, limits);
        if (EncodeVariant(DecodeVariant(EncodeVariant(v), limits)) != EncodeVariant(v)) std::abort();
    } catch (const EWireError&) {
    }
    return 0;
}
