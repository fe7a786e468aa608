#pragma once

// kit/reactive: the provider container. Include this header.
//
// Providers are process-wide `inline const` objects with a debug name; a ProviderContainer holds their values
// (one element per provider, keyed by its address). Everything runs on the UI thread.
//
//   // Value provider: built on first read, rebuilt when something it watches changes.
//   inline const kit::Provider<std::shared_ptr<DirectoryRepository>> directoryRepositoryProvider{
//       "directoryRepositoryProvider", [](kit::Ref &ref) -> std::shared_ptr<DirectoryRepository> {
//           return std::make_shared<ApiDirectoryRepository>(ref.watch(httpClientProvider));
//       }};
//
//   // Must be overridden at start-up; reading it otherwise throws kit::UnimplementedProviderError.
//   inline const kit::Provider<PlatformService *> platformServiceProvider{
//       "platformServiceProvider", kit::MustOverride{QStringLiteral("override en main()")}};
//
//   // State cell: set by writers; invalidate() puts the initial value back.
//   inline const kit::StateProvider<QString> emailFolderProvider{"emailFolderProvider", QStringLiteral("inbox")};
//   container.set(emailFolderProvider, QStringLiteral("sent"));
//
//   // Kept-alive loader: AsyncValue<T> (loading / data / error; loading again carries the previous result).
//   // Invalidated while running, only the newest computation's result is kept.
//   inline const kit::FutureProvider<QList<Contact>> contactsProvider{
//       "contactsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<Contact>> {
//           co_return co_await ref.read(directoryRepositoryProvider)->listContacts();
//       }};
//
//   // A loader built from other loaders awaits their data; it follows them (loading, error) as they reload.
//   inline const kit::FutureProvider<QList<AgentConversation>> inboxProvider{
//       "inboxProvider", [](kit::Ref &ref) -> QCoro::Task<QList<AgentConversation>> {
//           const auto mine = co_await ref.watchFuture(conversationsProvider);
//           const auto waiting = co_await ref.watchFuture(waitingQueueProvider);
//           co_return mergeInbox(mine, waiting);
//       }};
//
//   // Families: one member per argument. Keys: kit::KeyByValue (default), kit::KeyById (arg.id or arg->id),
//   // kit::KeyByIdentity (a pointer-like argument by its object). Auto-disposed variants: AutoDispose….
//   inline const kit::FutureProviderFamily<CrmCard, QString> crmCardProvider{
//       "crmCardProvider", [](kit::Ref &ref, const QString &phone) -> QCoro::Task<CrmCard> { … }};
//   inline const kit::FutureProviderFamily<QList<CallRecording>, RecentCallPtr, kit::KeyByIdentity> …;
//   ref.watch(crmCardProvider(phone));  container.invalidate(crmCardProvider);  // the latter: every member
//   Also: kit::ValueProviderFamily<T, Arg, Key> for plain values.
//
//   // Streams: the latest yielded value as data, a thrown error as error, loading until the first value.
//   // Wait with ref.sleep(): once the stream is cancelled (last watcher gone, invalidated) it throws
//   // kit::ProviderCancelled, so nothing more is fetched; a result still in flight is dropped.
//   inline const kit::AutoDisposeStreamProvider<QList<CallQueue>> queuesLiveProvider{
//       "queuesLiveProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<QList<CallQueue>> {
//           const auto repository = ref.read(queueRepositoryProvider);
//           for (;;) {
//               std::optional<QList<CallQueue>> queues;
//               try { queues = co_await repository->listQueues(); } catch (const AppFailure &) {}
//               if (queues) { co_yield *queues; }
//               co_await ref.sleep(std::chrono::seconds(3));
//           }
//       }};
//   Also: kit::StreamProvider (kept alive), kit::AutoDisposeStreamProviderFamily<T, Arg, Key>.
//
//   // Notifier: a state object whose methods replace its state; the provider's value is the state.
//   class AudioLevels : public kit::Notifier<Levels> {
//   public:
//       Levels build(kit::Ref &ref) override { ref.onDispose([] { … }); return {}; }
//       void setMic(double v) { auto s = state(); s.mic = v; setState(s); }
//   };
//   inline const kit::NotifierProvider<AudioLevels> audioLevelsProvider{"audioLevelsProvider"};
//   container.notifier(audioLevelsProvider).setMic(0.5);
//
// Inside a provider, kit::Ref: watch (records a dependency), read (none), listen(provider, (prev, next)) on
// changes only, invalidate, invalidateSelf, onDispose, sleep, watchFuture. Provider functions should capture
// nothing: a running computation can outlive the element that started it. Yield non-const values (co_yield
// of a const object does not compile with QCoro's generator). Watchers are notified only when a value
// changes by its operator== (types without one, and shared pointers by identity, count as always new).
//
// The container:
//   kit::ProviderContainer container({platformServiceProvider.overrideWithValue(service),   // fixed value
//                                     themeModeProvider.overrideWithValue(mode),            // cell's initial value
//                                     audioLevelsProvider.overrideWith([=] { return
//                                     std::make_unique<AudioLevels>(levels); })});
//   container.read(p); container.listen(p, [](const V &prev, const V &next) { … }); container.invalidate(p);
//   container.reloadFailed();  // loaders and streams in error load again: watched now, the others when next read
//   container.dispose();  // onDispose hooks, dependents before what they depend on
//
// Views: hold a kit::ProviderScope for the application's container, and mix in kit::Consumer:
//   class ContactsCenter : public QWidget, public kit::Consumer {
//   public:
//       ContactsCenter() : kit::Consumer(this) { /* build child widgets once */ startWatching(); }
//   protected:
//       void refresh(kit::WidgetRef &ref) override { m_list->show(ref.watch(contactsProvider)); }
//   };

#include "kit/reactive/async_value.h"
#include "kit/reactive/provider_container.h"
#include "kit/reactive/providers.h"
#include "kit/reactive/widget_ref.h"
