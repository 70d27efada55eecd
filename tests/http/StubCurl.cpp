// A libcurl.so.4 that offers curl_global_init and nothing else, as a broken or foreign library
// would: the session must refuse it and say which function it lacks.
extern "C" int curl_global_init(long) { return 0; }
