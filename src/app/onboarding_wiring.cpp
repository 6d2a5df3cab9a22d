/*
 * Registers the onboarding flow in the service registry and starts it from the activation screen.
 * addOnboardingModule wraps the use-case hook; when that hook runs, it registers the onboarding
 * services if configured, calls the earlier hook and then wires the router and the
 * OnboardingEntry. Starting the entry takes a TrelluBloc from the registry, follows its states and
 * pushes TrelluRoute once a GetUsername state arrives. The factories and the launcher keep
 * references to the registry and a plain pointer to the router, so both must outlive them.
 */
#include "app/onboarding_wiring.h"

#include <QObject>
#include <QPointer>
#include <utility>

#include "bridge/domain/corvex_repo.h"
#include "bridge/model/http_models.h"
#include "l10n/generated/l10n.h"
#include "onboarding/trellu/route/trl_router_module.h"
#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "shell/route/app_router.h"

namespace rododez::app {

using onboarding::CancelTransaction;
using onboarding::Card;
using onboarding::CheckTransactionStatus;
using onboarding::ErrorGettingPageConfig;
using onboarding::GetActivationCode;
using onboarding::GetPages;
using onboarding::GettingPages;
using onboarding::GetUsername;
using onboarding::HandlePoolerTimeout;
using onboarding::ImagesModel;
using onboarding::Letter;
using onboarding::SendLetter;
using onboarding::SendTransaction;
using onboarding::StartActivation;
using onboarding::StringsModel;
using onboarding::SubmitCard;
using onboarding::SubmitNonce;
using onboarding::SubmitPin;
using onboarding::SubmitUsername;
using onboarding::TrelluBloc;
using onboarding::TrelluRepoImpl;
using onboarding::TrelluRepository;
using onboarding::TrelluRoute;
using onboarding::TrelluRouteArgs;
using onboarding::TrelluState;
using onboarding::TrelluUseCases;
using onboarding::TrlRouterModule;
using onboarding::VerifyWaiting;

namespace {

// The repository is looked up when the factory runs, not here, so registering a use case doesn't
// need the repository to exist yet.
template <typename UseCase>
void registerUseCase(framework::ServiceRegistry& registry) {
  registry.registerFactory<UseCase>(
      [&registry] { return std::make_shared<UseCase>(registry.get<TrelluRepository>()); });
}

// Keeps one onboarding run (its state machine and the activation screen's subscription) for as
// long as the activation screen it started from lives; closes the state machine with it.
class OnboardingRun : public QObject {
 public:
  OnboardingRun(QObject* owner, std::shared_ptr<TrelluBloc> run)
      : QObject(owner), bloc(std::move(run)) {}
  // The bloc is shared with the page that TrelluRoute opens, so it is closed explicitly: dropping
  // this pointer alone would leave it running while the page still holds it.
  ~OnboardingRun() override {
    bloc->close();
    subscription.cancel();
  }

  std::shared_ptr<TrelluBloc> bloc;
  platform::Subscription subscription;
};

}  // namespace

// For example, "{tenant}/start" with first tenant "t1" gives "t1/start", and with no servers
// "/start". An address without the placeholder comes back unchanged.
QString trelluStartUrl(const config::FeatureConfig& config) {
  QString url =
      config.trlConfig && config.trlConfig->trlUrl ? *config.trlConfig->trlUrl : QString();
  QString tenant;
  // front() on an empty list is undefined, hence both checks. Only the first server counts: if it
  // has no tenants, those of a second server are not tried.
  if (!config.servers.isEmpty() && !config.servers.front().tenants.isEmpty()) {
    tenant = config.servers.front().tenants.front();
  }
  return url.replace(QStringLiteral("{tenant}"), tenant);
}

bool onboardingConfigured(const config::FeatureConfig& config, const QString& backend) {
  // The comparison is case-sensitive, and trlUrl is tested for presence, not content, so an
  // address that is set but empty still counts as configured.
  return backend == QLatin1String("vokas") && config.trlConfig && config.trlConfig->trlUrl;
}

void registerTrellu(framework::ServiceRegistry& registry, const config::FeatureConfig& config) {
  if (!config.trlConfig || !config.trlConfig->trlUrl) return;
  // The start address is computed once, here, so later configuration changes don't reach the
  // repository. SdkHandlerRepo is fetched at once and must already be registered. As a singleton,
  // this repository is the one that all the use cases below work on.
  registry.registerSingleton<TrelluRepository>(std::make_shared<TrelluRepoImpl>(
      trelluStartUrl(config), registry.get<bridge::SdkHandlerRepo>(),
      bridge::httpRequestConstantBytes()));
  registerUseCase<SubmitNonce>(registry);
  registerUseCase<GetPages>(registry);
  registerUseCase<SubmitUsername>(registry);
  registerUseCase<SubmitPin>(registry);
  registerUseCase<GetActivationCode>(registry);
  registerUseCase<SubmitCard>(registry);
  registerUseCase<SendLetter>(registry);
  registerUseCase<SendTransaction>(registry);
  registerUseCase<CancelTransaction>(registry);
  registerUseCase<HandlePoolerTimeout>(registry);
  registerUseCase<CheckTransactionStatus>(registry);
  registry.registerFactory<Letter>([] { return std::make_shared<Letter>(); });
  registry.registerFactory<Card>([] { return std::make_shared<Card>(); });
  registry.registerFactory<VerifyWaiting>([] { return std::make_shared<VerifyWaiting>(); });
  // The braces pass the use cases by position, so their order follows TrelluUseCases and not the
  // registrations above: SubmitNonce is registered first but passed last.
  registry.registerFactory<TrelluBloc>([&registry] {
    TrelluUseCases useCases{registry.get<GetPages>(),
                            registry.get<SubmitUsername>(),
                            registry.get<SubmitPin>(),
                            registry.get<SubmitCard>(),
                            registry.get<SendLetter>(),
                            registry.get<SendTransaction>(),
                            registry.get<CancelTransaction>(),
                            registry.get<HandlePoolerTimeout>(),
                            registry.get<CheckTransactionStatus>(),
                            registry.get<GetActivationCode>(),
                            registry.get<SubmitNonce>()};
    (void)registry.get<Card>();
    return std::make_shared<TrelluBloc>(std::move(useCases), StringsModel::fromMessages());
  });
}

void registerUseCasesWithOnboarding(
    framework::ServiceRegistry& registry, const QString& backend,
    const config::FeatureConfig& config,
    const std::function<void(framework::ServiceRegistry&, const QString&)>& others) {
  // The onboarding group comes before the account use cases; the wiring needs both.
  if (onboardingConfigured(config, backend)) registerTrellu(registry, config);
  // The hook may have been empty before onboarding was added, and calling an empty std::function
  // throws.
  if (others) others(registry, backend);
  // Runs even when onboarding isn't configured; the launcher then finds no TrelluBloc and only
  // answers the caller.
  wireOnboarding(registry);
}

void addOnboardingModule(shell::LocatorHooks& hooks) {
  // The earlier hook is moved into the capture before the assignment replaces it, so it still
  // runs, as `others`. Adding the module twice would nest the wrappers and repeat the
  // registrations.
  hooks.registerUseCases = [previous = std::move(hooks.registerUseCases)](
                               framework::ServiceRegistry& registry, const QString& backend) {
    // The configuration is read when the hook runs, not when it is added.
    registerUseCasesWithOnboarding(registry, backend, config::FeatureConfig::instance(), previous);
  };
}

account::OnboardingLauncher onboardingLauncher(
    shell::AppRouter& router, std::function<std::shared_ptr<TrelluBloc>()> newBloc) {
  shell::AppRouter* routerPtr = &router;
  return [routerPtr, newBloc = std::move(newBloc)](account::OnboardingHandBack handBack) {
    // Capturing by reference is enough because this is only called before the launcher returns;
    // the listener below takes its own copy of handBack.
    const auto answered = [&handBack] {
      if (handBack.onStartAnswered) handBack.onStartAnswered();
    };
    // Each early exit still reports an answer, so the activation screen isn't left waiting for a
    // start that won't happen.
    if (routerPtr->navigator() == nullptr) return answered();
    QPointer<shell::MyWidget> rootView(
        qobject_cast<shell::MyWidget*>(routerPtr->navigator()->window()));
    if (!rootView) return answered();
    std::shared_ptr<TrelluBloc> bloc = newBloc ? newBloc() : nullptr;
    if (!bloc) return answered();  // no onboarding configured
    // The run belongs to the activation screen the link was tapped on, which keeps only its
    // latest: an earlier run (failed, left by the back arrow or still fetching) ends here.
    QWidget* owner = routerPtr->navigator()->currentWidget();
    // This must come before the new run is created, which would otherwise be found among the
    // children and deleted too. OnboardingRun has no Q_OBJECT macro, so dynamic_cast is used
    // instead of qobject_cast.
    if (owner != nullptr) {
      const QObjectList children = owner->children();  // a copy: deleting changes the list
      for (QObject* child : children) {
        if (auto* earlier = dynamic_cast<OnboardingRun*>(child)) delete earlier;
      }
    }
    auto* run = new OnboardingRun(owner, bloc);
    QPointer<OnboardingRun> guard(run);
    run->subscription =
        bloc->listen([rootView, routerPtr, guard, handBack](const TrelluState& state) {
          // States can arrive after the window or the run is gone; both pointers are null by then
          // and the state is dropped.
          if (!rootView || !guard) return;
          const auto& s = l10n::S::current();
          if (onboarding::stateAs<GettingPages>(state) != nullptr) {
            rootView->loadingIndicatorBloc().add(
                shell::ShowLoadingIndicatorEvent{s.loadingStatus_labelInProgress(), QString()});
          } else if (onboarding::stateAs<ErrorGettingPageConfig>(state) != nullptr) {
            // The subscription stays open here, unlike in the GetUsername case, so later states of
            // the same bloc are still handled.
            rootView->loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
            rootView->popupBloc().add(
                shell::ShowSingleButtonPopupEvent{QString(), s.no_internet_message(), {}});
            if (handBack.onStartAnswered) handBack.onStartAnswered();
          } else if (onboarding::stateAs<GetUsername>(state) != nullptr) {
            // Cancelled before the page opens, because another GetUsername state from the same
            // bloc would push a second TrelluRoute.
            guard->subscription.cancel();
            if (handBack.onStartAnswered) handBack.onStartAnswered();
            rootView->loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
            TrelluRouteArgs args;
            args.bloc = guard->bloc;
            args.images = ImagesModel::fromBundle();
            args.strings = StringsModel::fromMessages();
            args.onReceivedActivationCode = handBack.onReceivedActivationCode;
            args.loadingPopupText = handBack.loadingPopupText;
            args.secondaryLoadingPopupText = handBack.secondaryLoadingPopupText;
            args.userList = handBack.userList;
            routerPtr->push(TrelluRoute(std::move(args)));
          }
        });
    // Sent only after the subscription is stored, so the first state isn't missed and the
    // GetUsername case has a subscription to cancel.
    bloc->add(StartActivation{});
  };
}

void wireOnboarding(framework::ServiceRegistry& registry) {
  auto router = registry.get<shell::AppRouter>();
  TrlRouterModule::install(*router);
  if (!registry.isRegistered<account::OnboardingEntry>()) return;
  registry.get<account::OnboardingEntry>()->start =
      onboardingLauncher(*router, [&registry]() -> std::shared_ptr<TrelluBloc> {
        // Checked at each start, since the factory exists only when onboarding was configured.
        if (!registry.isRegistered<TrelluBloc>()) return nullptr;
        return registry.get<TrelluBloc>();
      });
}

}  // namespace rododez::app
