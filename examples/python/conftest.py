# The tq20 pytest plugin: installed, pytest loads it by itself; naming it
# here lets the examples run from a build tree (PYTHONPATH=build/python) too.
pytest_plugins = ["tq20.pytest_plugin"]
