#pragma once

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace rododez::framework {

// The state of an asynchronous singleton while its creator runs.
class ServiceRegistryPending : public QObject {
  Q_OBJECT
 public:
  std::shared_ptr<void> instance;
  std::exception_ptr failure;
 Q_SIGNALS:
  void done();
};

// The one service registry of the run: long-lived services registered at start-up and found by
// type. Five kinds of registration: a singleton (made at registration), a lazy singleton (made at
// the first lookup), a factory (a new instance at every lookup), an asynchronous singleton (its
// creator starts at registration and is not awaited; lookups wait for it) and an asynchronous
// factory (a new instance at every asynchronous lookup). Everything happens on the UI thread.
class ServiceRegistry {
 public:
  // The registry of the run.
  static ServiceRegistry& instance();

  template <typename T>
  void registerSingleton(std::shared_ptr<T> service) {
    Registration registration;
    registration.instance = std::move(service);
    put<T>(std::move(registration));
  }

  template <typename T>
  void registerLazySingleton(std::function<std::shared_ptr<T>()> creator) {
    Registration registration;
    registration.kind = Kind::LazySingleton;
    registration.create = wrap(std::move(creator));
    put<T>(std::move(registration));
  }

  template <typename T>
  void registerFactory(std::function<std::shared_ptr<T>()> creator) {
    Registration registration;
    registration.kind = Kind::Factory;
    registration.create = wrap(std::move(creator));
    put<T>(std::move(registration));
  }

  template <typename T>
  void registerSingletonAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> creator) {
    auto pending = std::make_shared<Pending>();
    Registration registration;
    registration.kind = Kind::AsyncSingleton;
    registration.pending = pending;
    put<T>(std::move(registration));
    runPending<T>(pending, std::move(creator));
  }

  template <typename T>
  void registerFactoryAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> creator) {
    Registration registration;
    registration.kind = Kind::AsyncFactory;
    registration.createAsync = [creator =
                                    std::move(creator)]() -> QCoro::Task<std::shared_ptr<void>> {
      auto creating = creator();
      std::shared_ptr<T> created = co_await creating;
      co_return std::static_pointer_cast<void>(std::move(created));
    };
    put<T>(std::move(registration));
  }

  template <typename T>
  [[nodiscard]] bool isRegistered() const {
    return registrations_.contains(std::type_index(typeid(T)));
  }

  // Synchronous lookup. Fails for a type that is not registered, an asynchronous factory, or an
  // asynchronous singleton that is not ready yet; a creator's failure passes out of the lookup.
  template <typename T>
  std::shared_ptr<T> get() {
    Registration& registration = find<T>();
    switch (registration.kind) {
      case Kind::Singleton: return std::static_pointer_cast<T>(registration.instance);
      case Kind::LazySingleton:
        if (!registration.instance) registration.instance = registration.create();
        return std::static_pointer_cast<T>(registration.instance);
      case Kind::Factory: return std::static_pointer_cast<T>(registration.create());
      case Kind::AsyncSingleton:
        if (registration.pending->failure) std::rethrow_exception(registration.pending->failure);
        if (!registration.pending->instance) {
          throw std::logic_error(std::string("Service ") + typeid(T).name() +
                                 " is not ready yet; look it up asynchronously");
        }
        return std::static_pointer_cast<T>(registration.pending->instance);
      case Kind::AsyncFactory:
        throw std::logic_error(std::string("Service ") + typeid(T).name() +
                               " can only be looked up asynchronously");
    }
    return {};
  }

  // Asynchronous lookup: waits for an asynchronous singleton, runs an asynchronous factory, and
  // gives the other kinds at once.
  template <typename T>
  QCoro::Task<std::shared_ptr<T>> getAsync() {
    Registration& registration = find<T>();
    if (registration.kind == Kind::AsyncFactory) {
      auto creating = registration.createAsync();
      std::shared_ptr<void> created = co_await creating;
      if (!created) throw std::logic_error(yieldedNothing<T>());
      co_return std::static_pointer_cast<T>(std::move(created));
    }
    if (registration.kind == Kind::AsyncSingleton) {
      auto pending = registration.pending;
      while (!pending->instance && !pending->failure) {
        auto finished = qCoro(pending.get(), &Pending::done);
        co_await finished;
      }
      if (pending->failure) std::rethrow_exception(pending->failure);
      co_return std::static_pointer_cast<T>(pending->instance);
    }
    co_return get<T>();
  }

  // Forgets every registration (what a program registered ends with it). The services go after
  // the registry is empty, so one that looks another up as it goes finds none.
  void clear() {
    auto gone = std::move(registrations_);
    registrations_.clear();
    gone.clear();
  }

 private:
  enum class Kind { Singleton, LazySingleton, Factory, AsyncSingleton, AsyncFactory };

  using Pending = ServiceRegistryPending;

  struct Registration {
    Kind kind = Kind::Singleton;
    std::shared_ptr<void> instance;
    std::function<std::shared_ptr<void>()> create;
    std::function<QCoro::Task<std::shared_ptr<void>>()> createAsync;
    std::shared_ptr<Pending> pending;
  };

  template <typename T>
  static std::function<std::shared_ptr<void>()> wrap(std::function<std::shared_ptr<T>()> creator) {
    return [creator = std::move(creator)] { return std::static_pointer_cast<void>(creator()); };
  }

  template <typename T>
  void put(Registration registration) {
    const auto key = std::type_index(typeid(T));
    if (registrations_.contains(key)) {
      throw std::logic_error(std::string("Service ") + typeid(T).name() + " is already registered");
    }
    registrations_.emplace(key, std::move(registration));
  }

  template <typename T>
  static std::string yieldedNothing() {
    return std::string("Service ") + typeid(T).name() +
           " was not created: its asynchronous creator yielded nothing";
  }

  template <typename T>
  Registration& find() {
    const auto found = registrations_.find(std::type_index(typeid(T)));
    if (found == registrations_.end()) {
      throw std::logic_error(std::string("Service ") + typeid(T).name() + " is not registered");
    }
    return found->second;
  }

  template <typename T>
  static QCoro::Task<void> runPending(std::shared_ptr<Pending> pending,
                                      std::function<QCoro::Task<std::shared_ptr<T>>()> creator) {
    try {
      auto creating = creator();
      pending->instance = co_await creating;
      // Its lookups would otherwise wait for an instance that never comes.
      if (!pending->instance) throw std::logic_error(yieldedNothing<T>());
    } catch (...) {
      pending->failure = std::current_exception();
    }
    Q_EMIT pending->done();
  }

  std::map<std::type_index, Registration> registrations_;
};

}  // namespace rododez::framework
