/* The runtime's embedding interface: what a native host calls to bring the runtime up, find a
   managed method by name and run it. The executable exports these functions. */
#ifndef QUORVEL_RUNTIME_IL2CPP_API_H
#define QUORVEL_RUNTIME_IL2CPP_API_H

#include <stdint.h>

#if defined(_WIN32)
#define IL2CPP_EXPORT __declspec(dllexport)
#else
#define IL2CPP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Il2CppDomain Il2CppDomain;
typedef struct Il2CppThread Il2CppThread;
typedef struct Il2CppAssembly Il2CppAssembly;
typedef struct Il2CppImage Il2CppImage;
typedef struct Il2CppClass Il2CppClass;
typedef struct MethodInfo MethodInfo;
typedef struct Il2CppObject Il2CppObject;
typedef struct Il2CppException Il2CppException;

/* Loads "Data/Metadata/global-metadata.dat" beside the executable, creates the root domain with
   the given name and attaches the calling thread. Nonzero on success, 0 on failure. */
IL2CPP_EXPORT int il2cpp_init(const char* domain_name);

/* The root domain. */
IL2CPP_EXPORT Il2CppDomain* il2cpp_domain_get(void);

/* The calling thread's runtime thread object, attaching it when it is not yet attached. */
IL2CPP_EXPORT Il2CppThread* il2cpp_thread_attach(Il2CppDomain* domain);

/* The loaded assembly of that file name, or NULL. */
IL2CPP_EXPORT const Il2CppAssembly* il2cpp_domain_assembly_open(Il2CppDomain* domain,
                                                                const char* name);

/* The assembly's image. */
IL2CPP_EXPORT const Il2CppImage* il2cpp_assembly_get_image(const Il2CppAssembly* assembly);

/* The class of that namespace and name in the image, or NULL. */
IL2CPP_EXPORT Il2CppClass* il2cpp_class_from_name(const Il2CppImage* image,
                                                  const char* namespace_name, const char* name);

/* The first method of exactly that name and parameter count in the class or else its base
   classes, or NULL. Every count is taken as it is: a negative one matches nothing. */
IL2CPP_EXPORT const MethodInfo* il2cpp_class_get_method_from_name(Il2CppClass* klass,
                                                                  const char* name,
                                                                  int parameter_count);

/* Runs the method and returns its result (NULL for a method without one). A managed exception
   that leaves the method is caught: stored in *exception when the slot is given, otherwise
   dropped; the call then returns NULL. */
IL2CPP_EXPORT Il2CppObject* il2cpp_runtime_invoke(const MethodInfo* method, void* instance,
                                                  void** arguments, Il2CppException** exception);

/* Detaches the thread from the runtime. */
IL2CPP_EXPORT void il2cpp_thread_detach(Il2CppThread* thread);

#ifdef __cplusplus
}
#endif

#endif
