# Sourced by the scripts that run our Python tools: $python is Debian's
# interpreter, which has the modules scripts/install-deps installs
# (python3-websocket, python3-pil); a python3 earlier on PATH (pyenv's, a
# virtual environment's) may have none of them. The build looks for the
# same one (Python3_ROOT_DIR in CMakeLists.txt), and the tools hand it on
# as sys.executable.
python=/usr/bin/python3
