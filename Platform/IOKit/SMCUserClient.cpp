// The "AppleSMC" user client: the parameter-block protocol over a key table.

#include <cstring>

#include "IOKit/RegistryObjects.h"
#include "IOKit/SMCKeyTable.h"
#include "IOKit/SMCParamBlock.h"

namespace {

// Keeps no state between calls except the shared table: a call copies the block in, runs one
// command and copies the reply out as its last step.
class SMCUserClient final : public IOUserClient {
public:
    explicit SMCUserClient(std::shared_ptr<SMCKeyTable> table) : table_(std::move(table)) {}

    IOReturn callStructMethod(std::uint32_t selector, const void* input, std::size_t inputSize, void* output,
                              std::size_t* outputSize) override {
        // The input must be exactly 80 bytes, while a larger output buffer is accepted and its
        // reported size lowered to 80 on success.
        if (selector != kSMCUserClientSelector || !input || !output || !outputSize ||
            inputSize != sizeof(SMCParamBlock) || *outputSize < sizeof(SMCParamBlock))
            return kIOReturnBadArgument;
        // Working on local copies puts no alignment demand on the caller's buffers and lets input
        // and output be the same memory.
        SMCParamBlock in;
        std::memcpy(&in, input, sizeof in);
        SMCParamBlock out{};
        IOReturn result = kIOReturnSuccess;
        switch (in.command) {
            case kSMCReadKeyInfo:
                if (auto value = table_->read(in.key)) {
                    out.key = in.key;
                    out.dataSize = value->size;
                    out.dataType = value->type;
                } else {
                    out.result = kSMCKeyNotFound;
                }
                break;
            case kSMCReadBytes:
                if (auto value = table_->read(in.key)) {
                    out.key = in.key;
                    out.dataSize = value->size;
                    std::memcpy(out.bytes, value->bytes.data(), value->size);
                } else {
                    out.result = kSMCKeyNotFound;
                }
                break;
            case kSMCWriteBytes:
                // The length comes from the caller, and this stops a table from being told to read
                // past the 32 bytes in the block. A length of 33 therefore fails the call itself,
                // whereas a wrong length up to 32 is answered with kSMCBadSize.
                if (in.dataSize > sizeof in.bytes) return kIOReturnBadArgument;
                result = table_->write(in.key, in.dataSize, in.bytes);
                // The controller answers an unknown key or a wrong size in
                // its result byte; refusals are the call's own result.
                if (result == kIOReturnNotFound) {
                    out.result = kSMCKeyNotFound;
                    result = kIOReturnSuccess;
                } else if (result == kIOReturnBadArgument) {
                    out.result = kSMCBadSize;
                    result = kIOReturnSuccess;
                }
                break;
            case kSMCReadIndex: {
                auto keys = table_->keys();
                // With three keys, indexes 0 to 2 are answered and 3 fails the call, so a caller
                // can list keys by counting up from 0.
                if (in.index >= keys.size()) return kIOReturnBadArgument;
                out.key = keys[in.index];
                break;
            }
            default:
                return kIOReturnBadArgument;
        }
        // Reached with a failure only after a refused write; output and *outputSize are then left
        // untouched.
        if (result != kIOReturnSuccess) return result;
        std::memcpy(output, &out, sizeof out);
        *outputSize = sizeof out;
        return kIOReturnSuccess;
    }

private:
    std::shared_ptr<SMCKeyTable> table_;
};

}  // namespace

std::shared_ptr<IOUserClient> OpenSMCUserClient() {
    auto table = OpenSMCKeyTable();
    if (!table) return nullptr;
    return std::make_shared<SMCUserClient>(std::move(table));
}
