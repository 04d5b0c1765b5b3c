// A shared library loaded by name at its first use. A library or routine that
// cannot be had is reported once for the library; its calls then do nothing.
#pragma once

#include <QString>
#include <functional>

class SharedLibrary {
  public:
    using Report = std::function<void(const QString&)>;

    // `fileName` is looked up in LD_LIBRARY_PATH, then beside the program,
    // then in ../lib from it, then in the system's paths.
    SharedLibrary(QString fileName, Report report);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The routine's address, or null when it cannot be had; a missing
    // library is reported, a missing routine only when `reportMissing`.
    void* routine(const char* name, bool reportMissing = true);

  private:
    void reportOnce(const QString& message);

    QString fileName_;
    Report report_;
    void* handle_ = nullptr;
    bool loadTried_ = false;
    bool reported_ = false;
};

// An optional routine is one an older library may lack: its absence goes
// unreported.
enum class Presence { required, optional };

// One routine, looked up at its own first call; a missing one returns
// `fallback`.
template <typename Signature, Presence presence = Presence::required> class Routine;

template <typename Result, typename... Args, Presence presence>
class Routine<Result(Args...), presence> {
  public:
    template <typename... Fallback>
    Routine(SharedLibrary& library, const char* name, Fallback... fallback)
        : library_(library), name_(name), fallback_{fallback...} {}

    Result operator()(Args... args) {
        lookUp();
        if (address_) return address_(args...);
        if constexpr (!std::is_void_v<Result>) return fallback_;
    }

    // Whether the library has it, looked up (and the library loaded) now if
    // not yet.
    bool present() {
        lookUp();
        return address_ != nullptr;
    }

  private:
    void lookUp() {
        if (lookedUp_) return;
        lookedUp_ = true;
        address_ = reinterpret_cast<Result (*)(Args...)>(
            library_.routine(name_, presence == Presence::required));
    }

    struct Nothing {};
    SharedLibrary& library_;
    const char* name_;
    Result (*address_)(Args...) = nullptr;
    bool lookedUp_ = false;
    [[no_unique_address]] std::conditional_t<std::is_void_v<Result>, Nothing, Result> fallback_;
};
