#include <gtest/gtest.h>

#include "app/AppUpdateController.h"
#include "app/BuildInfo.h"
#include "app/SoftwareUpdateService.h"
#include "platform/sim/SimAppUpdater.h"

namespace quorvane {
namespace {

const std::string kKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";  // 32 bytes

std::shared_ptr<AppUpdating> simFramework(const std::string&, const std::string&) {
    return std::make_shared<SimAppUpdater>();
}

TEST(SoftwareUpdateService, OffersUpdatesOnlyForAnHttpsFeedAndA32ByteKey) {
    const struct {
        const char* name;
        std::optional<std::string> address;
        std::optional<std::string> key;
        bool offered;
    } cases[] = {
        {"usable", "https://updates.example.org/feed.xml", kKey, true},
        {"usable with port", "https://updates.example.org:8443", kKey, true},
        {"no address", std::nullopt, kKey, false},
        {"plain http", "http://updates.example.org/feed.xml", kKey, false},
        {"scheme in capitals", "HTTPS://updates.example.org/feed.xml", kKey, false},
        {"user name", "https://user@updates.example.org/feed.xml", kKey, false},
        {"password", "https://user:secret@updates.example.org/feed.xml", kKey, false},
        {"empty host", "https:///feed.xml", kKey, false},
        {"no scheme", "updates.example.org/feed.xml", kKey, false},
        {"blank inside", "https://updates.example.org/a feed.xml", kKey, false},
        {"no key", "https://updates.example.org", std::nullopt, false},
        {"31 bytes", "https://updates.example.org", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHUQ==", false},
        {"33 bytes", "https://updates.example.org", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURoA", false},
        {"not Base64", "https://updates.example.org", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHUR-=", false},
        {"line break", "https://updates.example.org", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrw\nIaaPcHUR=", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildInfo info;
        info.updateFeedAddress = c.address;
        info.updateFeedPublicKey = c.key;
        EXPECT_EQ(makeSoftwareUpdateService(info, simFramework) != nullptr, c.offered);
        EXPECT_EQ(makeSoftwareUpdateService(info, nullptr), nullptr) << "no framework, no updates";
    }
}

TEST(SoftwareUpdateService, ThisBuildShowsItsVersionAndOffersNoUpdates) {
    const BuildInfo info = currentBuildInfo();
    EXPECT_EQ(makeSoftwareUpdateService(info, simFramework), nullptr);
    const AppVersion installed = appVersionFromBuildInfo(info);
    EXPECT_NE(installed.version, "Unknown");
    EXPECT_NE(installed.build, "Unknown");
    EXPECT_EQ(appVersionFromBuildInfo(BuildInfo{}), (AppVersion{"Unknown", "Unknown"}));
}

struct UpdatesFixture {
    std::shared_ptr<SimAppUpdater> updater = std::make_shared<SimAppUpdater>();
    std::shared_ptr<AppUpdateController> controller = AppUpdateController::create({"1.0", "10"}, updater);
};

TEST(AppUpdateController, StartsOnceAndMirrorsTheFrameworkSettings) {
    UpdatesFixture f;
    f.updater->automaticallyChecks = true;
    f.controller->start();
    f.controller->start();
    EXPECT_EQ(f.updater->starts, 1);
    EXPECT_TRUE(f.controller->hasStarted());
    EXPECT_TRUE(f.controller->canCheck());
    EXPECT_TRUE(f.controller->automaticallyChecks());
    EXPECT_FALSE(f.controller->automaticallyDownloads());

    f.controller->setAutomaticallyDownloads(true);
    EXPECT_TRUE(f.updater->automaticallyDownloads);
    EXPECT_TRUE(f.controller->automaticallyDownloads());
    f.updater->automaticallyChecks = false;  // changed by the framework itself
    f.controller->refreshAutomaticSettings();
    EXPECT_FALSE(f.controller->automaticallyChecks());
}

TEST(AppUpdateController, WithoutAServiceNothingStarts) {
    const auto controller = AppUpdateController::create({"1.0", "10"}, nullptr);
    controller->start();
    controller->refreshAutomaticSettings();
    controller->setAutomaticallyChecks(true);
    controller->checkForUpdates();
    EXPECT_FALSE(controller->hasStarted());
    EXPECT_FALSE(controller->canCheck());
    EXPECT_FALSE(controller->automaticallyChecks());
    EXPECT_FALSE(controller->offersUpdates());
}

TEST(AppUpdateController, AFailedStartKeepsItsTextAndNoCheckStarts) {
    UpdatesFixture f;
    f.updater->startError = std::make_error_code(std::errc::io_error);
    f.updater->automaticallyChecks = true;
    f.controller->start();
    EXPECT_TRUE(f.controller->hasStarted());
    EXPECT_FALSE(f.controller->canCheck());
    EXPECT_FALSE(f.controller->automaticallyChecks());
    EXPECT_EQ(f.controller->errorMessage(),
              "Update checking couldn\u2019t start. Please try again after restarting Quorvane.");

    f.controller->checkForUpdates();
    EXPECT_EQ(f.updater->checks, 0);
    EXPECT_TRUE(f.controller->errorMessage());
    f.controller->start();
    EXPECT_EQ(f.updater->starts, 1) << "no retry within the process";
}

TEST(AppUpdateController, AFailureTextStaysUntilTheUserStartsACheck) {
    UpdatesFixture f;
    f.controller->start();
    f.updater->fail("Couldn\u2019t complete the update check. Please try again later.");
    f.updater->setCanCheck(false);
    EXPECT_FALSE(f.controller->canCheck());
    EXPECT_TRUE(f.controller->errorMessage()) << "a status without a message leaves the text";
    f.controller->checkForUpdates();
    EXPECT_EQ(f.updater->checks, 0);

    f.updater->setCanCheck(true);
    f.controller->checkForUpdates();
    EXPECT_EQ(f.updater->checks, 1);
    EXPECT_EQ(f.controller->errorMessage(), std::nullopt);
}

TEST(AppUpdateController, ADismissedReleaseStaysHiddenUntilEitherStringDiffers) {
    UpdatesFixture f;
    f.controller->start();
    f.updater->present(AppVersion{"1.1", "11"});
    EXPECT_EQ(f.controller->visibleRelease(), (AppVersion{"1.1", "11"}));

    f.controller->setDismissedRelease(f.controller->availableRelease());
    EXPECT_EQ(f.controller->visibleRelease(), std::nullopt);
    EXPECT_EQ(f.controller->availableRelease(), (AppVersion{"1.1", "11"}));

    f.updater->present(AppVersion{"1.1", "12"});
    EXPECT_EQ(f.controller->visibleRelease(), (AppVersion{"1.1", "12"}));
    f.updater->present(std::nullopt);
    EXPECT_EQ(f.controller->availableRelease(), std::nullopt);
    EXPECT_EQ(f.controller->visibleRelease(), std::nullopt);
}

TEST(AppUpdateController, CallbacksDoNothingOnceTheControllerIsGone) {
    UpdatesFixture f;
    f.controller->start();
    f.controller.reset();
    f.updater->present(AppVersion{"1.1", "11"});
    f.updater->setCanCheck(false);
}

}  // namespace
}  // namespace quorvane
