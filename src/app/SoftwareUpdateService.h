#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/BuildInfo.h"
#include "platform/AppUpdating.h"

namespace quorvane {

// Makes the update framework for a feed address and its signing key.
using UpdateFrameworkFactory =
    std::function<std::shared_ptr<AppUpdating>(const std::string& feedAddress, const std::string& publicKey)>;

// The update service of a build: none unless the build names a feed address that is an https URL with a
// host and without user name or password, and a public key that is standard Base64 of exactly 32 bytes,
// and a framework is at hand to use them. Nothing is logged or shown when there is none.
std::shared_ptr<AppUpdating> makeSoftwareUpdateService(const BuildInfo& info,
                                                       const UpdateFrameworkFactory& framework);

// The checks above, one by one.
bool isUsableUpdateFeedAddress(std::string_view address);
bool isUsableUpdatePublicKey(std::string_view key);

}  // namespace quorvane
